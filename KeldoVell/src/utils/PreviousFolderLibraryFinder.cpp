#include "KeldoVell/src/utils/PreviousFolderLibraryFinder.h"

#include "utils/Singleton.h"

PreviousFolderLibraryFinder* PreviousFolderLibraryFinder::GetInstance() {
    return Singleton<PreviousFolderLibraryFinder>::GetInstance();
}
