/*
 * Computes the registry rows of the file association from the program folder and the software
 * version, and reads that version from the upgrade file. The mark joins path and version, so it
 * changes when either does.
 */
#include "KeldoVell/src/utils/FileAssociation.h"

#include <tinyxml.h>

#include "KeldoVell/src/utils/GlobalFun.h"
#include "utils/HFile.h"
#include "utils/Jquery.h"
#include "utils/core/StringConvert.h"

std::vector<AssociationValue> GetAssociationValues(const std::string& exeDir, const StdString& version) {
    const StdString program = SysToWide(exeDir + GlobalFun::kProgramName);
    // Program and %1 are quoted separately, so a path with blanks stays one argument.
    StdString open(u"\"");
    open.Append(program).Append(u"\" \"%1\"");
    using plat::RegRoot;
    // A new version changes the last row alone; a moved program folder changes each row except the
    // two that tie an extension to its file type.
    return {
        {RegRoot::kClassesRoot, u".kpg", u"kpgfile"},
        {RegRoot::kClassesRoot, u"kpgfile\\DefaultIcon", StdString(program).Append(u",1")},
        {RegRoot::kClassesRoot, u"kpgfile\\shell\\open\\command", open},
        {RegRoot::kClassesRoot, u"Applications\\KeldoVell\\shell\\open\\command", open},
        {RegRoot::kClassesRoot, u".kpgi", u"kpgbootfile"},
        {RegRoot::kClassesRoot, u"kpgbootfile\\DefaultIcon", StdString(program).Append(u",2")},
        {RegRoot::kClassesRoot, u"kpgbootfile\\shell\\open\\command", open},
        {RegRoot::kCurrentUser, u"Software\\Keldo\\KeldoVell", GetAssociationMark(exeDir, version)},
    };
}

StdString GetAssociationMark(const std::string& exeDir, const StdString& version) {
    StdString mark = SysToWide(exeDir + GlobalFun::kProgramName);
    return mark.Append(u"?").Append(version);
}

StdString ReadSoftwareVersion(const std::string& exeDir) {
    const std::string path = exeDir + "appearance/upgrade.xml";
    Jquery jq;
    // A missing file, a failed load and a missing root all give an empty version; the mark then
    // ends with its question mark.
    TiXmlElement* root = HFile::IsFileExist(path) && jq.LoadFile(path, true) ? jq.GetRootElement() : nullptr;
    StdString version = root ? Jquery::GetAttrW(root->FirstChildElement("software"), "version") : StdString();
    version.Trim();
    return version;
}
