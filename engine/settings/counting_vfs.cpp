/*
 * Puts a layer between SQLite and its default VFS that counts writes and syncs and can make them
 * fail or simulate a crash. SQLite calls the functions in the method tables; they find the real
 * file behind the wrapper and pass the call on. Writes, syncs and truncations first ask the
 * SimulatedDisk, which may refuse them, and report back to it once they succeed. A disk that
 * tracks unsynced data keeps, per file, the content at the last sync and the changes since, from
 * which a crash builds the files a restart would find. The disk's counters, plan and file table
 * are guarded by one mutex.
 */
#include "engine/settings/counting_vfs.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace engine {
namespace {

// SQLite allocates vfs.szOsFile bytes per open file: this header, then the default VFS's file.
struct CountingFile {
    sqlite3_file base;  // first, so that SQLite's sqlite3_file* points at it
    CountingVfs* owner;
    SimulatedDisk::FileState* state;  // null for files without a name
};

// The header size rounded up to a multiple of 8, so that the real file's struct behind it is
// aligned. A header of 12 bytes gives 19 / 8 * 8 = 16, one of 24 stays 24.
constexpr std::size_t kRealFileOffset = (sizeof(CountingFile) + 7u) / 8u * 8u;

// Valid only for files opened by vfsOpen: base is the first member, so both pointers have the same
// address.
CountingFile* counting(sqlite3_file* file) { return reinterpret_cast<CountingFile*>(file); }

sqlite3_file* realFile(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealFileOffset);
}

sqlite3_vfs* realVfs(sqlite3_vfs* vfs) { return static_cast<CountingVfs*>(vfs->pAppData)->realVfs(); }

// The disk is not told of a close: writes still unsynced stay pending under the file's path, and a
// later open of that path finds them again.
int fileClose(sqlite3_file* file) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xClose(real);
}

// Reads are never refused, not even after a simulated crash.
int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xRead(real, buffer, amount, offset);
}

// A refused write never reaches the real file, and a write the real file rejects is neither
// counted by the owner nor recorded as pending. So the pending list holds just what the real file
// took.
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    CountingFile* wrapper = counting(file);
    SimulatedDisk& disk = wrapper->owner->disk();
    if (int rc = disk.beforeWrite(wrapper->state, buffer, amount, offset); rc != SQLITE_OK) return rc;
    sqlite3_file* real = realFile(file);
    int rc = real->pMethods->xWrite(real, buffer, amount, offset);
    if (rc == SQLITE_OK) {
        disk.afterWrite(wrapper->state, buffer, amount, offset);
        wrapper->owner->countWrite();
    }
    return rc;
}

// Goes through the disk for the crash check and the record of changes, but counts neither as a
// write nor as a sync.
int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    CountingFile* wrapper = counting(file);
    SimulatedDisk& disk = wrapper->owner->disk();
    if (int rc = disk.beforeTruncate(wrapper->state); rc != SQLITE_OK) return rc;
    sqlite3_file* real = realFile(file);
    int rc = real->pMethods->xTruncate(real, size);
    if (rc == SQLITE_OK) disk.afterTruncate(wrapper->state, size);
    return rc;
}

// The owner's count includes syncs that a tracking disk answers without calling the real file.
// Pending changes become durable only after success, so a failed sync leaves them at risk in a
// later crash.
int fileSync(sqlite3_file* file, int flags) {
    CountingFile* wrapper = counting(file);
    SimulatedDisk& disk = wrapper->owner->disk();
    if (int rc = disk.beforeSync(wrapper->state); rc != SQLITE_OK) return rc;
    sqlite3_file* real = realFile(file);
    // A disk that models durability itself has no use for the real one's.
    int rc = disk.tracksUnsynced() ? SQLITE_OK : real->pMethods->xSync(real, flags);
    if (rc == SQLITE_OK) {
        disk.afterSync(wrapper->state);
        wrapper->owner->countSync();
    }
    return rc;
}

// From here to the method tables, calls go on unchanged. They must pass the real file and not the
// wrapper, since the real methods expect their own struct at that address.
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
    return real->pMethods->xFileControl(real, op, arg);
}

int fileSectorSize(sqlite3_file* file) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xSectorSize(real);
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    sqlite3_file* real = realFile(file);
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
    return real->pMethods->xFetch(real, offset, amount, out);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    sqlite3_file* real = realFile(file);
    return real->pMethods->xUnfetch(real, offset, page);
}

// One method table per version, so that a wrapped file offers exactly what the real one does.
constexpr sqlite3_io_methods methodsOfVersion(int version) {
    // Value-initialised, so the methods a lower version lacks stay null.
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
    // The shared memory methods came with version 2 of the table and the memory-mapping ones with
    // version 3; SQLite looks at iVersion before it uses them.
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

constexpr sqlite3_io_methods kMethodsV1 = methodsOfVersion(1);
constexpr sqlite3_io_methods kMethodsV2 = methodsOfVersion(2);
constexpr sqlite3_io_methods kMethodsV3 = methodsOfVersion(3);

// The version number alone does not decide, because the forwarding functions call the real
// pointers without a null check. A version 3 file without xFetch gets the version 2 table if it
// has xShmMap, otherwise version 1.
const sqlite3_io_methods* methodsLike(const sqlite3_io_methods* real) {
    if (real->iVersion >= 3 && real->xFetch && real->xUnfetch) return &kMethodsV3;
    if (real->iVersion >= 2 && real->xShmMap) return &kMethodsV2;
    return &kMethodsV1;
}

int vfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* owner = static_cast<CountingVfs*>(vfs->pAppData);
    CountingFile* wrapper = counting(file);
    // Null until the real open has succeeded: SQLite calls xClose on any file whose pMethods is
    // set, even when the open failed.
    wrapper->base.pMethods = nullptr;
    wrapper->owner = owner;
    wrapper->state = nullptr;
    sqlite3_file* real = realFile(file);
    // Cleared because the error path below reads it, and the real xOpen might fail before setting
    // it.
    real->pMethods = nullptr;
    int rc = owner->realVfs()->xOpen(owner->realVfs(), name, real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes only what it sees as open; close a half-open real file here.
        if (real->pMethods) real->pMethods->xClose(real);
        return rc;
    }
    wrapper->base.pMethods = methodsLike(real->pMethods);
    // Done after the real open, so that a tracking disk can read the file's content. A file
    // without a name gets a null state: its writes and syncs still count and can fail, but it has
    // no part in a crash image.
    wrapper->state = owner->disk().opened(name);
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    int rc = realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
    // Only a delete that worked makes the disk forget the content; after a failed one the file
    // still counts as existing.
    if (rc == SQLITE_OK) static_cast<CountingVfs*>(vfs->pAppData)->disk().deleted(name);
    return rc;
}

// The remaining VFS calls are passed on with the real VFS as first argument, since its functions
// may look up their own data through it.
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, result);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}

void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) { return realVfs(vfs)->xDlOpen(realVfs(vfs), name); }

void vfsDlError(sqlite3_vfs* vfs, int size, char* out) { realVfs(vfs)->xDlError(realVfs(vfs), size, out); }

// A function that returns a function pointer, the shape SQLite demands for xDlSym.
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

// Numbers the VFS names across the process, as SQLite looks a VFS up by name and two must not
// share one. Atomic, so that create() can run on several threads.
std::atomic<std::uint64_t> vfsSerial{0};

}  // namespace

// make_unique zeroes the struct, so fields that create() leaves alone are null.
CountingVfs::CountingVfs() : vfs_(std::make_unique<sqlite3_vfs>()) {}

// Returns null with `error` set on failure. Passing a disk lets the caller keep a handle on it for
// faults and counts; a null one is replaced by a default SimulatedDisk.
std::unique_ptr<CountingVfs> CountingVfs::create(std::string& error, std::shared_ptr<SimulatedDisk> disk) {
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    if (!real) {
        error = "SQLite has no default VFS";
        return nullptr;
    }
    std::unique_ptr<CountingVfs> counting(new CountingVfs());
    counting->real_ = real;
    counting->disk_ = disk ? std::move(disk) : std::make_shared<SimulatedDisk>();
    counting->name_ = "cityline-counting-" + std::to_string(vfsSerial.fetch_add(1) + 1);

    sqlite3_vfs& v = *counting->vfs_;
    // Capped at 3, the last version whose fields are filled in below; a lower version of the real
    // VFS is kept.
    v.iVersion = real->iVersion < 3 ? real->iVersion : 3;
    // SQLite allocates this much per file, so it must cover the padded header and the real VFS's
    // own struct behind it.
    v.szOsFile = static_cast<int>(kRealFileOffset) + real->szOsFile;
    v.mxPathname = real->mxPathname;
    // SQLite keeps this pointer and the next one, so the name must not change and the object must
    // not move while registered. Holding it by unique_ptr keeps its address fixed.
    v.zName = counting->name_.c_str();
    v.pAppData = counting.get();
    v.xOpen = vfsOpen;
    v.xDelete = vfsDelete;
    v.xAccess = vfsAccess;
    v.xFullPathname = vfsFullPathname;
    // Optional functions are offered only where the real VFS has them, as the forwarders call them
    // unchecked.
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

    // The 0 means it does not become the default: a connection must ask for it by name, and others
    // are untouched.
    int rc = sqlite3_vfs_register(&v, 0);
    if (rc != SQLITE_OK) {
        error = std::string("cannot register the counting VFS: ") + sqlite3_errstr(rc);
        // The object is destroyed on return, and registered_ is still false, so its destructor
        // does not unregister.
        return nullptr;
    }
    counting->registered_ = true;
    return counting;
}

// Can be called again without effect. It must run before vfs_ is freed, because SQLite holds a
// pointer to it in its list; the destructor sees to that.
void CountingVfs::unregister() {
    if (!registered_) return;
    sqlite3_vfs_unregister(vfs_.get());
    registered_ = false;
}

CountingVfs::~CountingVfs() { unregister(); }

// ---------------------------------------------------------------------------------------------
// The simulated disk.

struct SimulatedDisk::FileState {
    // One change since the last sync. Bytes stay empty for a truncation.
    struct Pending {
        bool truncation = false;
        std::int64_t offset = 0;  // of a write; the new size of a truncation
        std::string bytes;        // of a write
    };
    std::filesystem::path path;
    // Cleared by a delete and set by the next open. The entry itself stays, because open wrappers
    // hold pointers to it.
    bool exists = true;
    std::string durable;            // the content at the last sync (tracked disks only)
    std::vector<Pending> pending;   // writes and truncations since then, in order
};

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Grows the image when the write ends past it and fills a gap with zeros, as a file would. For 50
// bytes at offset 200 in an image of 100, the size becomes 250 and bytes 100 to 199 are zero.
void writeAt(std::string& image, std::int64_t offset, const char* bytes, std::size_t size) {
    const auto at = static_cast<std::size_t>(offset);
    if (image.size() < at + size) image.resize(at + size, '\0');
    std::memcpy(image.data() + at, bytes, size);
}

constexpr std::int64_t kTearPiece = 512;

// Some pieces of a write arrive, some do not, some arrive as garbage.
void tearInto(std::string& image, std::int64_t offset, const std::string& bytes, std::mt19937& random) {
    const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
    for (std::int64_t from = offset; from < end;) {
        // Pieces end at multiples of 512 in the file, not in the write. A write of 1000 bytes at
        // offset 300 splits into 300 to 512, 512 to 1024 and 1024 to 1300.
        const std::int64_t to = std::min(end, (from / kTearPiece + 1) * kTearPiece);
        const auto size = static_cast<std::size_t>(to - from);
        // Of eight outcomes, 0 to 3 let the piece arrive, 7 turns it into garbage, and 4 to 6 lose
        // it. A lost piece leaves the old bytes, or zeros if a later piece extends the image past
        // it.
        const unsigned choice = random() % 8u;
        if (choice < 4) {
            writeAt(image, from, bytes.data() + (from - offset), size);
        } else if (choice == 7) {
            std::string garbage(size, '\0');
            for (char& c : garbage) c = static_cast<char>(random() & 0xffu);
            writeAt(image, from, garbage.data(), size);
        }
        from = to;
    }
}

}  // namespace

SimulatedDisk::SimulatedDisk(bool trackUnsynced) : trackUnsynced_(trackUnsynced) {}

// Defined here because files_ owns FileState objects, whose type is complete only in this source
// file.
SimulatedDisk::~SimulatedDisk() = default;

// Stays in force for all writes and syncs until set again. A fault that a plan switched on lives
// in the same field, so setting None lifts that too.
void SimulatedDisk::setFault(DiskFault fault) {
    std::lock_guard lock(mutex_);
    fault_.store(fault, std::memory_order_relaxed);
}

// Turns "the n-th from now" into an absolute count, with 0 taken as 1. After 7 writes, n = 3 gives
// 10, so the tenth write triggers the plan. A plan still waiting is replaced.
void SimulatedDisk::arm(Plan plan, std::uint64_t n) {
    std::lock_guard lock(mutex_);
    plan.at = counterLocked(plan.op) + (n == 0 ? 1 : n);
    plan_ = std::move(plan);
}

// Not a single failure: the n-th operation switches the fault on, and it stays on for those after
// it.
void SimulatedDisk::failFrom(DiskOp op, std::uint64_t n, DiskFault fault) {
    Plan plan;
    plan.action = Plan::Action::Fail;
    plan.op = op;
    plan.fault = fault;
    arm(std::move(plan), n);
}

void SimulatedDisk::crashAt(DiskOp op, std::uint64_t n, CrashKind kind, std::filesystem::path into, std::uint32_t seed) {
    // Without tracking there is no record of what was synced, so only the Kill image, taken from
    // the real files, can be made.
    if (kind != CrashKind::Kill && !trackUnsynced_) {
        throw std::logic_error("a power-loss crash needs a disk that tracks unsynced writes");
    }
    Plan plan;
    plan.action = Plan::Action::Crash;
    plan.op = op;
    plan.kind = kind;
    plan.into = std::move(into);
    plan.seed = seed;
    arm(std::move(plan), n);
}

bool SimulatedDisk::crashed() const {
    std::lock_guard lock(mutex_);
    return crashed_;
}

std::uint64_t SimulatedDisk::syncsCompleted() const {
    std::lock_guard lock(mutex_);
    return syncsCompleted_;
}

std::uint64_t SimulatedDisk::attempted(DiskOp op) const {
    std::lock_guard lock(mutex_);
    return counterLocked(op);
}

// The caller must hold the mutex. For Any it gives the sum, so a plan on Any counts writes and
// syncs together.
std::uint64_t SimulatedDisk::counterLocked(DiskOp op) const {
    switch (op) {
        case DiskOp::Write: return writes_;
        case DiskOp::Sync: return syncs_;
        case DiskOp::Any: break;
    }
    return writes_ + syncs_;
}

// A full disk reports the same code for both operations; other faults report the I/O error of the
// operation that failed.
int SimulatedDisk::faultCode(DiskOp op) const {
    const bool full = fault_.load(std::memory_order_relaxed) == DiskFault::DiskFull;
    if (full) return SQLITE_FULL;
    return op == DiskOp::Sync ? SQLITE_IOERR_FSYNC : SQLITE_IOERR_WRITE;
}

SimulatedDisk::FileState* SimulatedDisk::opened(const char* path) {
    if (!path) return nullptr;
    std::lock_guard lock(mutex_);
    // The map holds pointers, so a FileState keeps its address when more files are added; the
    // wrappers rely on that.
    std::unique_ptr<FileState>& state = files_[path];
    if (!state) {
        state = std::make_unique<FileState>();
        state->path = path;
    } else if (state->exists) {
        // Reading the file again would take bytes that were written but never synced for durable
        // ones.
        return state.get();  // open already: what it holds is known
    }
    state->exists = true;
    state->pending.clear();
    // What the file holds at its first open, or when opened again after a delete, counts as
    // already synced. Without tracking the content is not read at all.
    state->durable = trackUnsynced_ ? contentOf(state->path) : std::string();
    return state.get();
}

// Decides the fate of one write or sync, with the mutex held: a crashed disk refuses it uncounted,
// then it is counted, then a due plan acts, then a standing fault applies. The counters therefore
// show attempts, failed ones included.
int SimulatedDisk::countLocked(DiskOp op, FileState* file, const void* data, int amount, std::int64_t offset) {
    if (crashed_) return op == DiskOp::Sync ? SQLITE_IOERR_FSYNC : SQLITE_IOERR_WRITE;
    ++(op == DiskOp::Sync ? syncs_ : writes_);
    const bool matches = plan_.op == DiskOp::Any || plan_.op == op;
    if (plan_.action != Plan::Action::None && matches && counterLocked(plan_.op) >= plan_.at) {
        if (plan_.action == Plan::Action::Fail) {
            // The code goes on to the fault check below, so the operation that triggers the plan
            // is the first to fail.
            fault_.store(plan_.fault, std::memory_order_relaxed);
        } else {
            // Taken before the write reaches the real file, so a Kill image lacks it. The snapshot
            // reads plan_, which may be reset only afterwards.
            snapshotLocked(file, op == DiskOp::Write ? data : nullptr, amount, offset);
            // From now on writes, syncs and truncations are refused, so the real files get no more
            // changes through this layer.
            crashed_ = true;
            plan_ = Plan{};
            return op == DiskOp::Sync ? SQLITE_IOERR_FSYNC : SQLITE_IOERR_WRITE;
        }
        plan_ = Plan{};
    }
    if (fault_.load(std::memory_order_relaxed) != DiskFault::None) return faultCode(op);
    return SQLITE_OK;
}

int SimulatedDisk::beforeWrite(FileState* file, const void* data, int amount, std::int64_t offset) {
    std::lock_guard lock(mutex_);
    return countLocked(DiskOp::Write, file, data, amount, offset);
}

int SimulatedDisk::beforeSync(FileState* file) {
    std::lock_guard lock(mutex_);
    return countLocked(DiskOp::Sync, file, nullptr, 0, 0);
}

int SimulatedDisk::beforeTruncate(FileState*) {
    std::lock_guard lock(mutex_);
    // Faults and plans do not touch truncations; only a crash stops them.
    return crashed_ ? SQLITE_IOERR_TRUNCATE : SQLITE_OK;
}

void SimulatedDisk::afterWrite(FileState* file, const void* data, int amount, std::int64_t offset) {
    if (!trackUnsynced_ || !file) return;
    std::lock_guard lock(mutex_);
    // The bytes are copied, as the buffer belongs to SQLite and is valid only during the call.
    file->pending.push_back({false, offset, std::string(static_cast<const char*>(data), static_cast<std::size_t>(amount))});
}

void SimulatedDisk::afterTruncate(FileState* file, std::int64_t size) {
    if (!trackUnsynced_ || !file) return;
    std::lock_guard lock(mutex_);
    file->pending.push_back({true, size, {}});
}

void SimulatedDisk::afterSync(FileState* file) {
    std::lock_guard lock(mutex_);
    // Counted before the early return, so syncs of unnamed files and on disks without tracking are
    // included.
    ++syncsCompleted_;
    if (!trackUnsynced_ || !file) return;
    // Replayed in order, since order changes the result. With 10 durable bytes, writing 5 at
    // offset 10 and then cutting to 8 leaves 8; the other way round leaves 15, with zeros at 8 and
    // 9.
    for (const FileState::Pending& op : file->pending) {
        if (op.truncation) {
            file->durable.resize(static_cast<std::size_t>(op.offset), '\0');
        } else {
            writeAt(file->durable, op.offset, op.bytes.data(), op.bytes.size());
        }
    }
    file->pending.clear();
}

void SimulatedDisk::deleted(const char* path) {
    if (!path) return;
    std::lock_guard lock(mutex_);
    auto found = files_.find(path);
    if (found == files_.end()) return;
    // A delete counts as durable at once: the file is left out of later crash images, with no
    // chance of coming back.
    found->second->exists = false;
    found->second->durable.clear();
    found->second->pending.clear();
}

// Writes the files as a restart would find them into the plan's folder, leaving the real ones
// alone. Called with the mutex held and the plan still set.
void SimulatedDisk::snapshotLocked(FileState* inFlight, const void* data, int amount, std::int64_t offset) {
    std::error_code ec;
    std::filesystem::create_directories(plan_.into, ec);
    // Seeded from the plan, so the same sequence of operations can be torn the same way again.
    std::mt19937 random(plan_.seed);
    for (const auto& [path, state] : files_) {
        if (!state->exists) continue;
        std::string image;
        if (plan_.kind == CrashKind::Kill) {
            // When only the process dies, the system keeps all that was written, synced or not, so
            // the real file is the image.
            image = contentOf(state->path);
        } else {
            // After a power loss only synced content is certain. Unless the kind is PowerLossTear,
            // the unsynced changes are dropped altogether.
            image = state->durable;
            if (plan_.kind == CrashKind::PowerLossTear) {
                for (const FileState::Pending& op : state->pending) {
                    if (op.truncation) {
                        // An unsynced truncation arrives whole or not at all, with even odds.
                        if (random() % 2u == 0) image.resize(static_cast<std::size_t>(op.offset), '\0');
                    } else {
                        tearInto(image, op.offset, op.bytes, random);
                    }
                }
                // The write under way is the newest change, so it is torn in last. On a sync
                // `data` is null and there is none.
                if (state.get() == inFlight && data) {
                    tearInto(image, offset, std::string(static_cast<const char*>(data), static_cast<std::size_t>(amount)), random);
                }
            }
        }
        // File names are kept, so that SQLite finds a database's journal or WAL beside it in the
        // copy.
        std::ofstream out(plan_.into / state->path.filename(), std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
    }
}

}  // namespace engine
