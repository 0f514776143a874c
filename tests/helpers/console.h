// A console that a test can read back: a memory stream to point a run's
// report at, and the text written to it so far.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

class console {
public:
    console() : stream_(open_memstream(&buffer_, &size_)) {
        if (stream_ == nullptr) std::abort();
    }
    ~console() {
        std::fclose(stream_);
        std::free(buffer_);
    }
    console(const console&) = delete;
    console& operator=(const console&) = delete;

    std::FILE* stream() const { return stream_; }

    std::string text() {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};
