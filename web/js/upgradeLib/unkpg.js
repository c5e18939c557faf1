/* The online layer lists the service's documentation packages only; its other documents are the service's own pages. */
