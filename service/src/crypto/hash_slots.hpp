#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

namespace service::crypto {

// Bounds how many password hashes run at once. Each argon2id hash takes tens of megabytes, so parallel
// sign-ins must queue here rather than exhaust memory; a caller waits for a free slot.
class HashSlots {
  public:
    explicit HashSlots(std::size_t slots) : m_free(slots ? slots : 1) {}
    HashSlots(const HashSlots&) = delete;
    HashSlots& operator=(const HashSlots&) = delete;

    template <class F> auto run(F&& work) {
        Held held(*this);
        return std::forward<F>(work)();
    }

  private:
    struct Held {
        explicit Held(HashSlots& slots) : m_slots(slots) {
            std::unique_lock lock(m_slots.m_mutex);
            m_slots.m_freed.wait(lock, [&] { return m_slots.m_free > 0; });
            --m_slots.m_free;
        }
        ~Held() {
            {
                std::lock_guard lock(m_slots.m_mutex);
                ++m_slots.m_free;
            }
            m_slots.m_freed.notify_one();
        }
        HashSlots& m_slots;
    };

    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::size_t m_free;
};

} // namespace service::crypto
