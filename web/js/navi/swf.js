// Flash objects are no longer shown; the page keeps loading this file.
