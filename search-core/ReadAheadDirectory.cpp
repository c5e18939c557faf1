#include "search-core/ReadAheadDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "search-core/MappedFile.h"

namespace searchcore {

namespace {

bool EndsWith(const char* name, const char* suffix) {
    const size_t n = std::strlen(name), s = std::strlen(suffix);
    return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

// One open file, shared by an input and its clones.
struct FileHandle {
    int fd = -1;
    int64_t length = 0;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads through a few aligned blocks of the file kept in memory: a hit's
// stored fields are read at two places of the compound file (the position
// table and the fields), so one block each stays while the other streams.
class ReadAheadInput : public lucene::store::BufferedIndexInput {
public:
    ReadAheadInput(std::shared_ptr<FileHandle> handle, int32_t size)
        : BufferedIndexInput(size), m_handle(std::move(handle)) {}

    // A clone reads the same file from the same place, with blocks of its own.
    ReadAheadInput(const ReadAheadInput& other)
        : BufferedIndexInput(other), m_handle(other.m_handle), m_position(other.m_position) {
        seek(other.getFilePointer());
    }

    lucene::store::IndexInput* clone() const override { return _CLNEW ReadAheadInput(*this); }

    // The compound file's parts ask for their bytes unbuffered; they come
    // from the blocks all the same.
    void readBytes(uint8_t* b, const int32_t len, bool /*useBuffer*/) override {
        BufferedIndexInput::readBytes(b, len, true);
    }

    void close() override {
        BufferedIndexInput::close();
        m_handle.reset();
        for (Block& block : m_blocks) block = Block();
    }

    int64_t length() const override { return m_handle ? m_handle->length : 0; }
    const char* getDirectoryType() const override { return lucene::store::FSDirectory::getClassName(); }
    const char* getObjectName() const override { return getClassName(); }
    static const char* getClassName() { return "ReadAheadInput"; }

protected:
    void readInternal(uint8_t* b, const int32_t len) override {
        if (!m_handle) _CLTHROWA(CL_ERR_IO, "read from a closed index file");
        if (len < 0 || m_position < 0 || m_position + len > m_handle->length) _CLTHROWA(CL_ERR_IO, "read past EOF");
        int32_t done = 0;
        while (done < len) {
            const int64_t at = m_position + done;
            const Block& block = BlockAt(at - at % kBlockSize);
            const int64_t offset = at - block.start;
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(len - done, block.length - offset));
            std::memcpy(b + done, block.data.get() + offset, static_cast<size_t>(n));
            done += n;
        }
        m_position += len;
    }

    void seekInternal(const int64_t pos) override { m_position = pos; }

private:
    static constexpr int64_t kBlockSize = 16 * 1024;
    static constexpr int kBlocks = 4;

    struct Block {
        std::unique_ptr<uint8_t[]> data;
        int64_t start = -1;
        int64_t length = 0;
        uint64_t used = 0;
    };

    // The block that starts at start (inside the file), read when missing
    // in place of the one used longest ago.
    const Block& BlockAt(int64_t start) {
        Block* oldest = &m_blocks[0];
        for (Block& block : m_blocks) {
            if (block.start == start) {
                block.used = ++m_clock;
                return block;
            }
            if (block.used < oldest->used) oldest = &block;
        }
        Block& block = *oldest;
        if (!block.data) block.data.reset(new uint8_t[kBlockSize]);
        block.start = -1;
        const int64_t length = std::min(kBlockSize, m_handle->length - start);
        int64_t got = 0;
        while (got < length) {
            const ssize_t n = ::pread(m_handle->fd, block.data.get() + got, static_cast<size_t>(length - got),
                                      start + got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) _CLTHROWA(CL_ERR_IO, "index file read error");
            if (n == 0) _CLTHROWA(CL_ERR_IO, "read past EOF");
            got += n;
        }
        block.start = start;
        block.length = length;
        block.used = ++m_clock;
        return block;
    }

    std::shared_ptr<FileHandle> m_handle;
    int64_t m_position = 0;
    Block m_blocks[kBlocks];
    uint64_t m_clock = 0;
};

// Reads from the mapping: no system call and no lock per read, so that the
// searches of many threads on one shared searcher do not queue at each
// kilobyte of the postings they read.
class MappedInput : public lucene::store::BufferedIndexInput {
public:
    MappedInput(std::shared_ptr<MappedFile> mapping, int32_t size)
        : BufferedIndexInput(size), m_mapping(std::move(mapping)) {}

    MappedInput(const MappedInput& other)
        : BufferedIndexInput(other), m_mapping(other.m_mapping), m_position(other.m_position) {
        seek(other.getFilePointer());
    }

    lucene::store::IndexInput* clone() const override { return _CLNEW MappedInput(*this); }

    void readBytes(uint8_t* b, const int32_t len, bool /*useBuffer*/) override {
        BufferedIndexInput::readBytes(b, len, true);
    }

    void close() override {
        BufferedIndexInput::close();
        m_mapping.reset();
    }

    int64_t length() const override { return m_mapping ? m_mapping->length : 0; }
    const char* getDirectoryType() const override { return lucene::store::FSDirectory::getClassName(); }
    const char* getObjectName() const override { return getClassName(); }
    static const char* getClassName() { return "MappedInput"; }

protected:
    void readInternal(uint8_t* b, const int32_t len) override {
        if (!m_mapping) _CLTHROWA(CL_ERR_IO, "read from a closed index file");
        if (len < 0 || m_position < 0 || m_position + len > m_mapping->length) _CLTHROWA(CL_ERR_IO, "read past EOF");
        std::memcpy(b, m_mapping->data + m_position, static_cast<size_t>(len));
        m_position += len;
    }

    void seekInternal(const int64_t pos) override { m_position = pos; }

private:
    std::shared_ptr<MappedFile> m_mapping;
    int64_t m_position = 0;
};

}  // namespace

ReadAheadDirectory::ReadAheadDirectory(const char* path) {
    init(path);
}

bool ReadAheadDirectory::openInput(const char* name, lucene::store::IndexInput*& ret, CLuceneError& err,
                                   int32_t bufferSize) {
    if (!EndsWith(name, ".cfs") && !EndsWith(name, ".fdt")) return FSDirectory::openInput(name, ret, err, bufferSize);
    const std::string path = std::string(getDirName()) + "/" + name;
    auto handle = std::make_shared<FileHandle>();
    handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (handle->fd < 0 || ::fstat(handle->fd, &info) != 0) {
        err.set(CL_ERR_IO, ("cannot open index file " + path).c_str());
        return false;
    }
    handle->length = info.st_size;
    // Mapped where the system allows it (index files are written once and
    // only ever replaced whole, never cut short under a reader); read in
    // blocks otherwise.
    if (std::shared_ptr<MappedFile> mapping = MapWholeFile(handle->fd, info.st_size)) {
        ret = _CLNEW MappedInput(std::move(mapping), bufferSize);
        return true;
    }
    ret = _CLNEW ReadAheadInput(std::move(handle), bufferSize);
    return true;
}

}  // namespace searchcore
