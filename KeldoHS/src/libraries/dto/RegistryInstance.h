// The releaser of a registry's one instance (Singleton<T>): at exit it
// releases the instance only while the registry's bDelete flag is set, and
// clears the flag then; a stored false (an archive may hold one) keeps the
// instance. Each registry's source file holds one static RegistryInstance,
// and the registry names it a friend, for the flag.
#pragma once

#include "utils/Singleton.h"

template <class T>
class RegistryInstance : public Singleton<T>::ReleaseAtExit {
public:
    RegistryInstance() : Singleton<T>::ReleaseAtExit(&T::bDelete) {}
};
