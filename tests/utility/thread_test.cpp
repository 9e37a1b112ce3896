// The worker thread object: the body runs only once started, on a fully built
// object; no exception leaves it; Wait sees its end; a self-freeing one is gone
// when its body has returned.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "Utility/Thread.h"

namespace {

std::atomic<int> g_destroyed{0};

class Worker : public util::Thread {
public:
    explicit Worker(bool fail) : m_fail(fail) {}
    ~Worker() override { ++g_destroyed; }
    std::atomic<int> runs{0}, terminated{0};
    DWORD threadId = 0;

protected:
    void Execute() override {
        threadId = ::GetCurrentThreadId();
        ++runs;
        if (m_fail) throw std::runtime_error("body failed");
    }
    void DoTerminate() override { ++terminated; }

private:
    const bool m_fail;  // set by the derived constructor: read by the body
};

TEST(Thread, BodyRunsOnceAfterStartOnItsOwnThreadAndItsEndIsWaitedFor) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the body throws" : "the body returns");
        Worker w(fail);
        ::Sleep(50);
        EXPECT_EQ(0, w.runs) << "ran before Start";
        EXPECT_FALSE(w.Wait(0));
        w.SetPriority(util::ThreadPriority::Lower);
        ASSERT_TRUE(w.Start());
        EXPECT_FALSE(w.Start()) << "started twice";
        ASSERT_TRUE(w.Wait(5000));
        EXPECT_EQ(1, w.runs);
        EXPECT_EQ(1, w.terminated);
        EXPECT_NE(::GetCurrentThreadId(), w.threadId);
    }
}

TEST(Thread, ASelfFreeingWorkerIsGoneOnceItsBodyHasReturned) {
    g_destroyed = 0;
    auto* w = new Worker(false);
    w->SetFreeOnTerminate(true);
    ASSERT_TRUE(w->Start());
    const DWORD end = ::GetTickCount() + 5000;
    while (g_destroyed == 0 && static_cast<LONG>(end - ::GetTickCount()) > 0) ::Sleep(10);
    EXPECT_EQ(1, g_destroyed);
}

}  // namespace
