// The parts of a small .xlsx written by hand, for the spreadsheet readers'
// tests and fuzzer: each part a text, an empty one left out of the package.
#pragma once

#include <string>

#include "platform/ZipFile.h"

// Holds the parts of a one-sheet workbook as plain text, with the relationships and the workbook
// filled in and the styles, strings and sheet left empty. Sheet and Strings only wrap markup in
// its root element and return it; the caller assigns the result to a field. Write then packs the
// fields as they stand, so a test can replace any part, even with malformed XML.
struct XlsxParts {
    static constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    static constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // The r:id must match an Id in workbookRels: rId1 leads there to worksheets/sheet1.xml, the
    // name under which Write stores the sheet.
    std::string workbook = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // Targets without a leading slash resolve from xl/, so styles.xml means xl/styles.xml. The
    // entries for styles and shared strings remain even when those parts are empty.
    std::string workbookRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.xml\"/></Relationships>";
    std::string styles;
    std::string sharedStrings;
    std::string sheet;

    // A worksheet around the rows' markup.
    static std::string Sheet(const std::string& rows) {
        return std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>";
    }
    // Items go in unescaped, as whole si elements; cells refer to them by zero-based position.
    static std::string Strings(const std::string& items) {
        return std::string("<sst xmlns=\"") + kMain + "\">" + items + "</sst>";
    }

    bool Write(const std::string& path) const {
        ZipFile zip;
        if (!zip.Create(path)) return false;
        // An empty text counts as success, so the chain below stops only where AddData fails.
        auto add = [&](const char* name, const std::string& text) { return text.empty() || zip.AddData(name, text); };
        bool ok = add("_rels/.rels", rels) && add("xl/workbook.xml", workbook) &&
                  add("xl/_rels/workbook.xml.rels", workbookRels) && add("xl/styles.xml", styles) &&
                  add("xl/sharedStrings.xml", sharedStrings) && add("xl/worksheets/sheet1.xml", sheet);
        if (!ok) {
            zip.Discard();
            return false;
        }
        return zip.Close();
    }
};
