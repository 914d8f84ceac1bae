#include "platform/ref.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <new>
#include <thread>

namespace platform {

namespace handles {

namespace {

// The table's free list and growth; the slots themselves live in `chunks`.
struct Table {
    // Taken for a few instructions at a time, and almost never by two threads at once (objects are
    // made and destroyed on the thread that runs the frame): a flag spun on, not a mutex, whose
    // lock and unlock cost more than the work they guard when a scene takes thousands of handles.
    std::atomic<bool> busy{false};
    std::uint32_t firstFree = 0;  // 0: none free
    std::uint32_t used = 1;       // slots handed out at least once, slot 0 included
};

Table& table() {
    static Table* t = new Table;  // never freed: objects may go after every static
    return *t;
}

class TableLock {
public:
    explicit TableLock(Table& table) : table_(table) {
        while (table_.busy.exchange(true, std::memory_order_acquire)) {
            while (table_.busy.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    ~TableLock() { table_.busy.store(false, std::memory_order_release); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    Table& table_;
};

}  // namespace

std::uint32_t acquire(Object* target) {
    Table& t = table();
    const TableLock lock(t);
    std::uint32_t index = t.firstFree;
    if (index != 0) {
        t.firstFree = slot(index).nextFree;
    } else {
        if (t.used == kSlotsPerChunk * kMaxChunks) throw std::bad_alloc();
        index = t.used++;
        Slot*& chunk = chunks[index / kSlotsPerChunk];
        if (!chunk) chunk = new Slot[kSlotsPerChunk];
    }
    slot(index).target = target;
    return index;
}

void release(std::uint32_t index) {
    Table& t = table();
    const TableLock lock(t);
    Slot& s = slot(index);
    s.target = nullptr;
    const std::uint32_t next = s.generation.load(std::memory_order_relaxed) + 1;
    s.generation.store(next, std::memory_order_relaxed);
    // A slot whose generation would come round again is retired, so no old handle can ever read
    // a later occupant as its own.
    if (next == 0) return;
    s.nextFree = t.firstFree;
    t.firstFree = index;
}

}  // namespace handles

Object::~Object() {
    if (handle_ != 0) handles::release(handle_);
}

std::string typeNameOf(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Namespaces add nothing to a message about a game's object.
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace platform
