#include "KeldoVell/src/utils/InstallerLibraryFinder.h"

#include "utils/Singleton.h"

InstallerLibraryFinder* InstallerLibraryFinder::GetInstance() {
    return Singleton<InstallerLibraryFinder>::GetInstance();
}
