/*
 * Puts a VFS in front of SQLite's default one that forwards calls, counts successful writes and
 * syncs, and can make both fail on request. CountingVfs::create fills in and registers the method
 * table; SQLite then calls vfsOpen, which opens the real file inside the same memory block as its
 * wrapper. Later file calls find the real file at a fixed offset, and fileWrite and fileSync ask
 * the owner for a fault first. Open files and the VFS hold raw pointers to the CountingVfs, so it
 * must outlive every connection that uses it.
 */
#include "engine/counting_vfs.hpp"

#include <sqlite3.h>

#include <cstddef>

namespace engine {
namespace {

// SQLite allocates vfs.szOsFile bytes per open file: this header, then the default VFS's file.
struct CountingFile {
    sqlite3_file base;  // first, so that SQLite's sqlite3_file* points at it
    CountingVfs* owner;
};

// Rounds the header size up to a multiple of 8 so that the real file behind it is aligned: 16
// stays 16, 20 would become 24.
constexpr std::size_t kRealFileOffset = (sizeof(CountingFile) + 7u) / 8u * 8u;

// The cast holds because base is the first member and SQLite allocated the block by this VFS's
// szOsFile.
CountingFile* counting(sqlite3_file* file) { return reinterpret_cast<CountingFile*>(file); }

sqlite3_file* realFile(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealFileOffset);
}

// The real VFS must get itself as the first argument, not the wrapper, because its methods may
// read their own pAppData.
sqlite3_vfs* realVfs(sqlite3_vfs* vfs) { return static_cast<CountingVfs*>(vfs->pAppData)->realVfs(); }

int fileClose(sqlite3_file* file) {
    sqlite3_file* real = realFile(file);
    // Closes the real file only; SQLite owns the block that holds both and frees it.
    return real->pMethods->xClose(real);
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xRead(real, buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    CountingVfs* owner = counting(file)->owner;
    // The fault is checked before the real file is touched, so a failed write changes nothing on
    // disk and is not counted.
    switch (owner->fault()) {
        case DiskFault::IoError: return SQLITE_IOERR_WRITE;
        case DiskFault::DiskFull: return SQLITE_FULL;
        case DiskFault::None: break;
    }
    sqlite3_file* real = realFile(file);
    int rc = real->pMethods->xWrite(real, buffer, amount, offset);
    // Counts successful calls, whatever number of bytes each one wrote.
    if (rc == SQLITE_OK) owner->countWrite();
    return rc;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xTruncate(real, size);
}

int fileSync(sqlite3_file* file, int flags) {
    CountingVfs* owner = counting(file)->owner;
    // Both faults fail a sync as well, before any data is flushed or counted.
    switch (owner->fault()) {
        case DiskFault::IoError: return SQLITE_IOERR_FSYNC;
        case DiskFault::DiskFull: return SQLITE_FULL;
        case DiskFault::None: break;
    }
    sqlite3_file* real = realFile(file);
    int rc = real->pMethods->xSync(real, flags);
    if (rc == SQLITE_OK) owner->countSync();
    return rc;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xFileSize(real, size);
}

int fileLock(sqlite3_file* file, int level) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xLock(real, level);
}

int fileUnlock(sqlite3_file* file, int level) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xUnlock(real, level);
}

int fileCheckReservedLock(sqlite3_file* file, int* result) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xCheckReservedLock(real, result);
}

int fileControl(sqlite3_file* file, int op, void* arg) {
    sqlite3_file* real = realFile(file);
    // The result goes back unchanged, including SQLITE_NOTFOUND when the real file does not know
    // the opcode.
    return real->pMethods->xFileControl(real, op, arg);
}

int fileSectorSize(sqlite3_file* file) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xSectorSize(real);
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    sqlite3_file* real = realFile(file);
    // SQLite chooses how to journal and sync partly by these flags, so passing on the real ones
    // keeps the counts true to the real device.
    return real->pMethods->xDeviceCharacteristics(real);
}

// The wal-index (-shm) is shared memory; its pages are not counted as writes.
int fileShmMap(sqlite3_file* file, int page, int pageSize, int extend, void volatile** out) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xShmMap(real, page, pageSize, extend, out);
}

int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xShmLock(real, offset, n, flags);
}

void fileShmBarrier(sqlite3_file* file) {
    sqlite3_file* real = realFile(file);
    real->pMethods->xShmBarrier(real);
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    sqlite3_file* real = realFile(file);
    // A page obtained here belongs to the real file and has to go back through fileUnfetch on the
    // same file.
    return real->pMethods->xFetch(real, offset, amount, out);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xUnfetch(real, offset, page);
}

// One method table per version, so that a wrapped file offers exactly what the real one does.
constexpr sqlite3_io_methods methodsOfVersion(int version) {
    // Starts with every pointer null, so methods above the requested version stay absent.
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = fileClose;
    m.xRead = fileRead;
    m.xWrite = fileWrite;
    m.xTruncate = fileTruncate;
    m.xSync = fileSync;
    m.xFileSize = fileSize;
    m.xLock = fileLock;
    m.xUnlock = fileUnlock;
    m.xCheckReservedLock = fileCheckReservedLock;
    m.xFileControl = fileControl;
    m.xSectorSize = fileSectorSize;
    m.xDeviceCharacteristics = fileDeviceCharacteristics;
    // SQLite looks at iVersion before it uses the shared-memory methods, which write-ahead logging
    // normally needs.
    if (version >= 2) {
        m.xShmMap = fileShmMap;
        m.xShmLock = fileShmLock;
        m.xShmBarrier = fileShmBarrier;
        m.xShmUnmap = fileShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = fileFetch;
        m.xUnfetch = fileUnfetch;
    }
    return m;
}

// The tables have static storage, so the pMethods pointer of an open file never dangles.
constexpr sqlite3_io_methods kMethodsV1 = methodsOfVersion(1);
constexpr sqlite3_io_methods kMethodsV2 = methodsOfVersion(2);
constexpr sqlite3_io_methods kMethodsV3 = methodsOfVersion(3);

const sqlite3_io_methods* methodsLike(const sqlite3_io_methods* real) {
    // Looks at the pointers as well as the version: a version 3 file without xFetch but with
    // xShmMap gets the version 2 table, and one with neither gets version 1.
    if (real->iVersion >= 3 && real->xFetch && real->xUnfetch) return &kMethodsV3;
    if (real->iVersion >= 2 && real->xShmMap) return &kMethodsV2;
    return &kMethodsV1;
}

int vfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* owner = static_cast<CountingVfs*>(vfs->pAppData);
    CountingFile* wrapper = counting(file);
    // A null pMethods tells SQLite that the file is not open, so it will not call xClose if this
    // open fails.
    wrapper->base.pMethods = nullptr;
    wrapper->owner = owner;
    sqlite3_file* real = realFile(file);
    // Cleared so that, after a failure, a non-null value can only come from the real xOpen.
    real->pMethods = nullptr;
    // The name is passed on as the same pointer, since a VFS may read URI parameters that SQLite
    // stores alongside it.
    int rc = owner->realVfs()->xOpen(owner->realVfs(), name, real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes only what it sees as open; close a half-open real file here.
        if (real->pMethods) real->pMethods->xClose(real);
        return rc;
    }
    // Set only once the real file is open, and chosen per file because one VFS can use different
    // method tables for different files.
    wrapper->base.pMethods = methodsLike(real->pMethods);
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    // Deletes are neither counted nor subject to faults, so removing a journal still works while
    // writes fail.
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, result);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}

void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) { return realVfs(vfs)->xDlOpen(realVfs(vfs), name); }

void vfsDlError(sqlite3_vfs* vfs, int size, char* out) { realVfs(vfs)->xDlError(realVfs(vfs), size, out); }

// Returns a pointer to a function, which is why the declarator is nested.
void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return realVfs(vfs)->xDlSym(realVfs(vfs), handle, symbol);
}

void vfsDlClose(sqlite3_vfs* vfs, void* handle) { realVfs(vfs)->xDlClose(realVfs(vfs), handle); }

int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}

int vfsSleep(sqlite3_vfs* vfs, int microseconds) { return realVfs(vfs)->xSleep(realVfs(vfs), microseconds); }

int vfsCurrentTime(sqlite3_vfs* vfs, double* out) { return realVfs(vfs)->xCurrentTime(realVfs(vfs), out); }

int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return realVfs(vfs)->xGetLastError(realVfs(vfs), size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return realVfs(vfs)->xCurrentTimeInt64(realVfs(vfs), out);
}

int vfsSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
    return realVfs(vfs)->xSetSystemCall(realVfs(vfs), name, call);
}

sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs* vfs, const char* name) {
    return realVfs(vfs)->xGetSystemCall(realVfs(vfs), name);
}

const char* vfsNextSystemCall(sqlite3_vfs* vfs, const char* name) {
    return realVfs(vfs)->xNextSystemCall(realVfs(vfs), name);
}

// Atomic, so instances created at once on several threads still get different names.
std::atomic<std::uint64_t> vfsSerial{0};

}  // namespace

// make_unique zeroes the struct, so methods that create skips for an older version stay null.
CountingVfs::CountingVfs() : vfs_(std::make_unique<sqlite3_vfs>()) {}

std::unique_ptr<CountingVfs> CountingVfs::create(std::string& error) {
    // A null name asks for the default VFS.
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    if (!real) {
        error = "SQLite has no default VFS";
        return nullptr;
    }
    std::unique_ptr<CountingVfs> counting(new CountingVfs());
    counting->real_ = real;
    counting->name_ = "cityline-counting-" + std::to_string(vfsSerial.fetch_add(1) + 1);

    sqlite3_vfs& v = *counting->vfs_;
    // Capped at 3, the newest version filled in below; a lower real version keeps SQLite from
    // calling methods that the real VFS lacks.
    v.iVersion = real->iVersion < 3 ? real->iVersion : 3;
    // Room for both parts: a 16-byte header and a real file of 120 bytes make 136. It has to agree
    // with the offset realFile uses.
    v.szOsFile = static_cast<int>(kRealFileOffset) + real->szOsFile;
    v.mxPathname = real->mxPathname;
    // SQLite keeps this pointer, so name_ must stay unchanged while the VFS is registered.
    v.zName = counting->name_.c_str();
    v.pAppData = counting.get();
    v.xOpen = vfsOpen;
    v.xDelete = vfsDelete;
    v.xAccess = vfsAccess;
    v.xFullPathname = vfsFullPathname;
    // Optional methods stay null where the real VFS has none, as a forwarder would call through a
    // null pointer.
    v.xDlOpen = real->xDlOpen ? vfsDlOpen : nullptr;
    v.xDlError = real->xDlError ? vfsDlError : nullptr;
    v.xDlSym = real->xDlSym ? vfsDlSym : nullptr;
    v.xDlClose = real->xDlClose ? vfsDlClose : nullptr;
    v.xRandomness = vfsRandomness;
    v.xSleep = vfsSleep;
    v.xCurrentTime = vfsCurrentTime;
    v.xGetLastError = vfsGetLastError;
    if (v.iVersion >= 2) v.xCurrentTimeInt64 = real->xCurrentTimeInt64 ? vfsCurrentTimeInt64 : nullptr;
    if (v.iVersion >= 3) {
        v.xSetSystemCall = real->xSetSystemCall ? vfsSetSystemCall : nullptr;
        v.xGetSystemCall = real->xGetSystemCall ? vfsGetSystemCall : nullptr;
        v.xNextSystemCall = real->xNextSystemCall ? vfsNextSystemCall : nullptr;
    }

    // The 0 leaves the default VFS as it is; connections use this one only when they ask for it by
    // name.
    int rc = sqlite3_vfs_register(&v, 0);
    if (rc != SQLITE_OK) {
        error = std::string("cannot register the counting VFS: ") + sqlite3_errstr(rc);
        // registered_ is still false here, so the destructor does not unregister a VFS that was
        // never registered.
        return nullptr;
    }
    counting->registered_ = true;
    return counting;
}

void CountingVfs::unregister() {
    // Makes a second call harmless, such as the destructor's after an explicit one.
    if (!registered_) return;
    // Takes the VFS off SQLite's list but closes nothing; open connections still point at it.
    sqlite3_vfs_unregister(vfs_.get());
    registered_ = false;
}

// The body runs before the members are destroyed, so SQLite's list is not left pointing at freed
// memory.
CountingVfs::~CountingVfs() { unregister(); }

}  // namespace engine
