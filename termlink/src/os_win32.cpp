// Win32 implementation of the OS layer.
#include "os.h"

#include <new>

#include <windows.h>

namespace termlink::os {

// close() runs first, so creating again releases the previous handle. The second argument TRUE
// makes the event manual-reset, and the last nullptr leaves it unnamed.
bool Event::create(bool signalled) {
    close();
    if (InjectedFailure(eventCreatesBeforeFailure)) {
        return false;
    }
    handle_ = CreateEventA(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr);
    return handle_ != nullptr;
}

void Event::close() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}

// While a test's clock is in use, each set bumps sets_ and tells the clock that something changed.
// A wait through that clock then ends even when a reset() follows before it looks.
void Event::set() {
    SetEvent(handle_);
    if (Clock* clock = ReplacedClock()) {
        sets_.fetch_add(1);
        clock->Changed();
    }
}
void Event::reset() {
    ResetEvent(handle_);
}

namespace {

struct SetSinceStart {
    HANDLE handle;
    const std::atomic<std::uint32_t>* sets;
    std::uint32_t start;
};

// A waiter has been released when sets_ moved on since it began, or when the event is signalled
// right now (a 0 ms check).
bool HasBeenSet(const void* argument) {
    const auto* since = static_cast<const SetSinceStart*>(argument);
    return since->sets->load() != since->start ||
           WaitForSingleObject(since->handle, 0) == WAIT_OBJECT_0;
}

} // namespace

WaitResult Event::wait(int milliseconds) const {
    // A poll (0 ms) never goes through the test's clock, and neither does an event without a
    // handle. Both fall through to the system's wait.
    Clock* clock = milliseconds != 0 ? ReplacedClock() : nullptr;
    if (clock != nullptr && handle_ != nullptr) {
        // The set count is taken before the signalled check. A set landing between that check and
        // the clock's wait still changes the count, so it is not missed.
        const SetSinceStart since{handle_, &sets_, sets_.load()};
        if (WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) {
            return WaitResult::Signalled;
        }
        sleepers_.fetch_add(1);
        const bool set = clock->WaitUntil(HasBeenSet, &since, milliseconds < 0 ? -1 : milliseconds);
        sleepers_.fetch_sub(1);
        return set ? WaitResult::Signalled : WaitResult::TimedOut;
    }
    // A negative time-out becomes INFINITE. Only waits that can sleep are counted in sleepers_, so
    // polls never show up there.
    const DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    if (timeout != 0) {
        sleepers_.fetch_add(1);
    }
    const DWORD waited = WaitForSingleObject(handle_, timeout);
    if (timeout != 0) {
        sleepers_.fetch_sub(1);
    }
    switch (waited) {
    case WAIT_OBJECT_0:
        return WaitResult::Signalled;
    case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
    // Any result other than signalled or timed out, including a failed wait, is reported as
    // Abandoned.
    default:
        return WaitResult::Abandoned;
    }
}

struct Thread::State {
    HANDLE handle = nullptr;
    DWORD id = 0;
    Proc proc = nullptr;
    void* argument = nullptr;
    Clock* clock = nullptr; // the clock in use when the thread started
    std::atomic<bool> finished{false};
    // The Thread object and the running thread each hold the state; the last to let go frees it.
    std::atomic<int> holders{2};
};

namespace {

void LetGo(Thread::State* state) {
    if (state->holders.fetch_sub(1) == 1) {
        delete state;
    }
}

} // namespace

static DWORD WINAPI ThreadStart(LPVOID parameter) {
    auto* state = static_cast<Thread::State*>(parameter);
    state->proc(state->argument);
    // finished is set before the thread is counted as ended. That is the flag AwaitThreadEnd in
    // join() watches.
    state->finished = true;
    CountThreadEnded(state->clock);
    LetGo(state);
    return 0;
}

bool Thread::start(Proc proc, void* argument) {
    join();
    if (InjectedFailure(threadStartsBeforeFailure)) {
        return false;
    }
    auto* state = new (std::nothrow) State;
    if (state == nullptr) {
        return false;
    }
    state->proc = proc;
    state->argument = argument;
    state->clock = CountThreadStarting();
    state->handle = CreateThread(nullptr, 0, ThreadStart, state, 0, &state->id);
    if (state->handle == nullptr) {
        // The start was already counted by CountThreadStarting, so a failed CreateThread balances
        // it here. The state is freed directly because no thread holds it.
        CountThreadEnded(state->clock);
        delete state;
        return false;
    }
    state_ = state;
    return true;
}

void Thread::join() {
    if (state_ == nullptr) {
        return;
    }
    // With a test's clock in use, this waits on the finished flag first, then on the system thread
    // itself.
    AwaitThreadEnd(state_->clock, state_->finished);
    WaitForSingleObject(state_->handle, INFINITE);
    CloseHandle(state_->handle);
    LetGo(state_);
    state_ = nullptr;
}

void Thread::detach() {
    if (state_ == nullptr) {
        return;
    }
    // Closing the handle does not stop the thread. The state is freed by whichever of the two
    // LetGo calls comes last.
    CloseHandle(state_->handle);
    LetGo(state_);
    state_ = nullptr;
}

bool Thread::isCurrent() const {
    return state_ != nullptr && state_->id == GetCurrentThreadId();
}

void Thread::suspend() {
    if (state_ != nullptr) {
        // SuspendThread keeps a count, so each suspend() needs its own resume() before the thread
        // runs again.
        SuspendThread(state_->handle);
    }
}

void Thread::resume() {
    if (state_ != nullptr) {
        ResumeThread(state_->handle);
    }
}

BlockingScope::BlockingScope() = default;
BlockingScope::~BlockingScope() = default;

bool Library::load(const char* fileName) {
    unload();
    handle_ = LoadLibraryA(fileName);
    return handle_ != nullptr;
}

void Library::unload() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

void* Library::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::uint32_t TickCount() {
    if (Clock* clock = ReplacedClock()) {
        return clock->TickCount();
    }
    return GetTickCount();
}

void SleepMs(int milliseconds) {
    if (Clock* clock = ReplacedClock(); clock != nullptr && milliseconds > 0) {
        clock->Sleep(milliseconds);
        return;
    }
    // A non-positive duration becomes Sleep(0), which only gives up the rest of the time slice.
    // The test's clock is used only for positive durations.
    Sleep(milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds));
}

} // namespace termlink::os
