// The extractors ApiIFilter chooses by extension. Each fills the document
// and logs its own failures (source unit src/ApiIFilter).
#pragma once

#include <string>

#include "KeldoExtractText/src/ApiIFilter.h"

namespace extract_text {

// .txt: the file's text in its encoding (TextDecode.h).
bool ExtractPlainText(const std::string& path, ExtractedDocument& doc);
// .htm, .html: the body's text without scripts and styles, "Title" from
// the title element, each named meta element as a property of its name.
bool ExtractHtml(const std::string& path, ExtractedDocument& doc);
// .docx, .docm, .pptx, .pptm, .xlsm (ext lower-cased, with the dot): the
// text of the document, the slides or the sheets and the package's core
// and application properties, read from the archive in memory.
bool ExtractOfficeOpenXml(const std::string& path, const std::string& ext, ExtractedDocument& doc);
// .doc, .xls, .ppt: the text an outside converter gives.
bool ExtractByConverter(const std::string& path, const std::string& ext, const std::string& runFolder,
                        ExtractedDocument& doc);
// .pdf: text and the document information by the PDF tools.
bool ExtractPdf(const std::string& path, const std::string& runFolder, ExtractedDocument& doc);

// The time of a W3C date-time text ("2016-04-12T01:32:00Z", offsets and
// fractions of seconds allowed) as seconds since 1970 UTC.
bool ParseW3cDateTime(const std::string& text, long long& utcSeconds);

}  // namespace extract_text

// An .xlsx is read as the .xls the office suite saves it as, in the run's
// folder; the source path then names that file. True when nothing had to
// be done or the conversion succeeded.
bool PreProcessFile(std::string& source, const std::string& runFolder);
// The PDF's text by pdftotext (UTF-8, no page breaks) into outputPath.
bool ExtractTextByXpdf(const std::string& pdf, const std::string& outputPath, const std::string& runFolder);
