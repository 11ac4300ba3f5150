#pragma once

namespace kestrune
{
/**
    Marks the calling thread for as long as it lives; marks of one Tag nest, marks of other
    tags are apart. A thread-local count: no lock, no allocation, on the audio thread too.
*/
template <typename Tag>
class ThreadMark
{
public:
    ThreadMark() noexcept { ++depth; }
    ~ThreadMark() { --depth; }

    ThreadMark (const ThreadMark&) = delete;
    ThreadMark& operator= (const ThreadMark&) = delete;

    static bool isMarked() noexcept { return depth > 0; }

private:
    static inline thread_local int depth = 0;
};
} // namespace kestrune
