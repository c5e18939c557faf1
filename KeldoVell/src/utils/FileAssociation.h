// The registry values of the shell's file association: the registration
// program (KeldoReg) writes them, and the shell compares them at its start
// to find out whether the association has to be written again. One table,
// so that the two never disagree.
#pragma once

#include <string>
#include <vector>

#include "platform/RegistryStore.h"
#include "utils/core/StdString.h"

struct AssociationValue {
    plat::RegRoot root;
    StdString key;
    StdString value;  // the key's default value
};

// The values for the shell in exeDir (with its "/" at the end) at the
// given software version, the association mark last.
std::vector<AssociationValue> GetAssociationValues(const std::string& exeDir, const StdString& version);
// <program path>?<software version>.
StdString GetAssociationMark(const std::string& exeDir, const StdString& version);
// software/version of exeDir's appearance/upgrade.xml, trimmed; empty when
// missing.
StdString ReadSoftwareVersion(const std::string& exeDir);
