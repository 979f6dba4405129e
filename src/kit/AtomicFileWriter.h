// A file written whole or not at all: bytes go to a temporary file beside it, which is
// renamed over the final name only after every byte was written and the file closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One file being written. Any thread; one object is used by one thread at a time.
// Nothing is ever left under the final name unless commit() returned true; a writer
// destroyed without a successful commit removes its temporary file.
//
// | step                    | on failure                                      |
// |-------------------------|-------------------------------------------------|
// | constructor (creates    | ok() false, error() says why; writes do nothing |
// |   the temporary file)   |                                                 |
// | write, seek             | ok() false from then on, error() says why       |
// | commit (flush, fsync,   | false; the temporary file is removed, the final |
// |   close, rename)        |   name keeps what it held before                |
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Appends at the current position; false once anything failed.
    bool write(const void* data, size_t size);
    // Moves the position like fseek (SEEK_SET, SEEK_CUR, SEEK_END); false on failure.
    bool seek(int64_t offset, int origin);
    // The current position, -1 after a failure.
    int64_t tell() const;
    // Makes the file durable and puts it under its final name. Returns true only if
    // every step succeeded. Call once.
    bool commit();

    bool ok() const { return error_.empty(); }
    // Why the file was not written, in plain words with the system's text; empty while ok.
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }

    // The temporary name used for path: ".<file name>.part" in the same folder, so a
    // rename never crosses file systems and a leftover can be recognised. Any thread.
    static std::string temporaryNameFor(const std::string& path);
    // The file name (no folder) that a temporary file name stands for, or "" when the
    // name is not one of ours. Any thread.
    static std::string finalNameOf(const std::string& temporaryFileName);

    // Test seams, to reproduce a full disk, a disk that fails to take the data, and a
    // process that dies between writing and renaming. Set them only while no writer
    // exists; reset with TestHooks{}.
    struct TestHooks {
        // Writes past this many bytes of the file fail as on a full disk (-1: never).
        int64_t failAfterBytes = -1;
        // fsync in commit fails with this errno, as on an I/O error or a full disk that
        // the file system reports late (0: never).
        int fsyncError = 0;
        // Called after the temporary file is complete and closed, before the rename;
        // returning false stops there as a killed process would: the temporary file
        // stays behind and commit() returns false.
        bool (*beforeRename)(const std::string& temporary, const std::string& final) = nullptr;
    };
    static void setTestHooks(const TestHooks& hooks);

private:
    bool flushBuffer();
    void fail(const std::string& what, int err);
    void discard();

    std::string path_;
    std::string temporary_;
    std::string error_;
    int fd_ = -1;
    int64_t filePosition_ = 0;  // of the descriptor, before the buffered bytes
    std::vector<unsigned char> buffer_;
    bool committed_ = false;
    bool keepTemporary_ = false;
};
