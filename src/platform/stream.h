// Byte streams that the picture readers consume "from the current position to the end".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to n bytes; returns how many were read (fewer only at the end).
    virtual size_t Read(void* buffer, size_t n) = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t position) = 0;  // clamped to 0..Size()
    virtual int64_t Size() const = 0;

    int64_t Remaining() const { return Size() - Position(); }
    // Reads exactly n bytes or raises EReadError "Stream read error".
    void ReadBuffer(void* buffer, size_t n);
    // The rest of the stream from the current position.
    std::string ReadRest();
};

// An owned block of bytes.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
    size_t Read(void* buffer, size_t n) override;
    int64_t Position() const override { return static_cast<int64_t>(pos_); }
    void SetPosition(int64_t position) override;
    int64_t Size() const override { return static_cast<int64_t>(data_.size()); }

    std::string_view Data() const { return data_; }
    void Skip(size_t n) { SetPosition(static_cast<int64_t>(pos_ + n)); }

private:
    std::string data_;
    size_t pos_ = 0;
};

}  // namespace kx
