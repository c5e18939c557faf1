// Boost binary archives of the library model's files. A save serialises
// into memory and replaces the file atomically, so a crash during a save
// leaves the previous archive intact. Archive and allocation errors are
// thrown to the caller, which catches, logs and reports them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include "platform/AtomicFile.h"

// Writes obj as one object named "*instance"; false when the file cannot be
// replaced.
template <class T>
bool WriteBinArchive(const std::string& path, const T& obj) {
    std::ostringstream os(std::ios::out | std::ios::binary);
    {
        boost::archive::binary_oarchive oa(os);
        oa << boost::serialization::make_nvp("*instance", obj);
    }
    return WriteFileAtomic(path, os.str());
}

// Reads obj back; false when the file cannot be opened.
template <class T>
bool ReadBinArchive(const std::string& path, T& obj) {
    std::ifstream is(path, std::ios::in | std::ios::binary);
    if (!is) return false;
    boost::archive::binary_iarchive ia(is);
    ia >> boost::serialization::make_nvp("*instance", obj);
    return true;
}
