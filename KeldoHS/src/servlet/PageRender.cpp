#include "servlet/PageRender.h"

#include "httpd/HttpServletRequest.h"
#include "httpd/HttpServletResponse.h"

void PageRender::WriteCommonHeader(HttpServletRequest&, HttpServletResponse& response, const StdString&) {
    response.Write(u"<div id=\"kpg_contenttop\"></div>\n");
}

void PageRender::WriteStrictHead(HttpServletResponse& response, const StdString& keywords,
                                 const StdString& description) {
    response.Write(
        u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        u"<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title></title>\n"
        u"<meta http-equiv=\"pragma\" content=\"no-cache\" />\n"
        u"<meta http-equiv=\"cache-control\" content=\"no-cache\" />\n"
        u"<meta http-equiv=\"expires\" content=\"0\" />\n");
    response.Write(u"<meta http-equiv=\"keywords\" content=\"").Write(keywords).Write(u"\" />\n");
    response.Write(u"<meta http-equiv=\"description\" content=\"").Write(description).Write(u"\" />\n");
}
