// Zip archives written byte by byte, for the packages no zip library would
// write: entries whose headers declare the sizes a test chooses, and
// deflate streams of zeros far larger than a test could compress.
#pragma once

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct ForgedEntry {
    std::string name;
    uint16_t method = 0;  // 0 stored, 8 deflated
    std::string data;     // as stored
    uint32_t crc = 0;
    uint64_t size = 0;  // the uncompressed size both headers declare
};

// An archive with entries libzip writes as given (names that leave their
// folder included); the entry named linkName is marked as a symbolic link
// whose target is its data.
inline bool WriteRawArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                            const std::string& linkName = "") {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const auto& e : entries) {
        zip_source_t* s = zip_source_buffer(z, e.second.data(), e.second.size(), 0);
        zip_int64_t i = s ? zip_file_add(z, e.first.c_str(), s, 0) : -1;
        if (i < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
        if (e.first == linkName)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    return zip_close(z) == 0;
}

// The entries of an archive as stored, with their own headers' values.
inline std::vector<ForgedEntry> ReadStoredEntries(const std::string& path) {
    std::vector<ForgedEntry> out;
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) return out;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        ForgedEntry e;
        e.name = st.name;
        e.method = static_cast<uint16_t>(st.comp_method);
        e.crc = st.crc;
        e.size = st.size;
        e.data.resize(st.comp_size);
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
        if (f) {
            zip_int64_t n = e.data.empty() ? 0 : zip_fread(f, &e.data[0], e.data.size());
            e.data.resize(n > 0 ? static_cast<size_t>(n) : 0);
            zip_fclose(f);
        }
        out.push_back(e);
    }
    zip_discard(z);
    return out;
}

inline void PutLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Sizes and offsets must stay below 4 GiB (no zip64 records).
inline bool WriteForgedZip(const std::string& path, const std::vector<ForgedEntry>& entries) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::string central;
    uint64_t offset = 0;
    for (const ForgedEntry& e : entries) {
        std::string head;
        PutLe(head, 0x04034b50, 4);
        PutLe(head, 20, 2);
        PutLe(head, 0, 2);
        PutLe(head, e.method, 2);
        PutLe(head, 0, 2);     // time
        PutLe(head, 0x21, 2);  // 1980-01-01
        PutLe(head, e.crc, 4);
        PutLe(head, e.data.size(), 4);
        PutLe(head, e.size, 4);
        PutLe(head, e.name.size(), 2);
        PutLe(head, 0, 2);
        head += e.name;
        file.write(head.data(), static_cast<std::streamsize>(head.size()));
        file.write(e.data.data(), static_cast<std::streamsize>(e.data.size()));

        PutLe(central, 0x02014b50, 4);
        PutLe(central, 20, 2);
        PutLe(central, 20, 2);
        PutLe(central, 0, 2);
        PutLe(central, e.method, 2);
        PutLe(central, 0, 2);
        PutLe(central, 0x21, 2);
        PutLe(central, e.crc, 4);
        PutLe(central, e.data.size(), 4);
        PutLe(central, e.size, 4);
        PutLe(central, e.name.size(), 2);
        PutLe(central, 0, 2);
        PutLe(central, 0, 2);
        PutLe(central, 0, 2);
        PutLe(central, 0, 2);
        PutLe(central, 0, 4);
        PutLe(central, offset, 4);
        central += e.name;
        offset += head.size() + e.data.size();
    }
    std::string end;
    PutLe(end, 0x06054b50, 4);
    PutLe(end, 0, 4);
    PutLe(end, entries.size(), 2);
    PutLe(end, entries.size(), 2);
    PutLe(end, central.size(), 4);
    PutLe(end, offset, 4);
    PutLe(end, 0, 2);
    file.write(central.data(), static_cast<std::streamsize>(central.size()));
    file.write(end.data(), static_cast<std::streamsize>(end.size()));
    return static_cast<bool>(file);
}

// A raw deflate stream of n zero bytes, and their CRC-32: one mebibyte
// deflated and flushed whole, repeated, then the rest as the final block.
inline std::string DeflatedZeros(uint64_t n, uint32_t& crc) {
    const size_t kPiece = 1 << 20;
    const std::string zeros(kPiece, '\0');
    auto deflated = [&](size_t length, int flush) {
        z_stream s{};
        deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&s, length) + 64, '\0');
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        s.avail_in = static_cast<uInt>(length);
        s.next_out = reinterpret_cast<Bytef*>(&out[0]);
        s.avail_out = static_cast<uInt>(out.size());
        deflate(&s, flush);
        out.resize(out.size() - s.avail_out);
        deflateEnd(&s);
        return out;
    };
    const std::string piece = deflated(kPiece, Z_FULL_FLUSH);
    const uLong pieceCrc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(zeros.data()), kPiece);
    std::string stream;
    uLong total = crc32(0L, Z_NULL, 0);
    uint64_t left = n;
    for (; left > kPiece; left -= kPiece) {
        stream += piece;
        total = crc32_combine(total, pieceCrc, kPiece);
    }
    stream += deflated(static_cast<size_t>(left), Z_FINISH);
    total = crc32_combine(
        total, crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(left)),
        static_cast<z_off_t>(left));
    crc = static_cast<uint32_t>(total);
    return stream;
}
