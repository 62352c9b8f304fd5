// The bytes of a registry name or of a value's data, held in 16 bytes: up to 15 in place, more on
// the heap. Most names and most settings' data fit in place, so that a store of a million values
// makes no allocation for each of them. They read as a std::string_view (names) or a
// std::span<const std::uint8_t> (data), and convert to a std::string or std::vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace win16 {

template <class T>
class RegistryBytes {
  static_assert(sizeof(T) == 1);

 public:
  using value_type = T;
  using iterator = const T*;
  using const_iterator = const T*;
  // How the bytes read: a text for names, a span for data.
  using View = std::conditional_t<std::is_same_v<T, char>, std::string_view, std::span<const T>>;
  // What they convert to.
  using Owned = std::conditional_t<std::is_same_v<T, char>, std::string, std::vector<T>>;

  RegistryBytes() noexcept { SetInlineSize(0); }
  RegistryBytes(View bytes) { Init(bytes.data(), bytes.size()); }
  RegistryBytes(const Owned& bytes) { Init(bytes.data(), bytes.size()); }
  RegistryBytes(const T* text) requires std::is_same_v<T, char> { Init(text, std::strlen(text)); }
  RegistryBytes(std::initializer_list<T> bytes) { Init(bytes.begin(), bytes.size()); }
  RegistryBytes(const RegistryBytes& other) { Init(other.data(), other.size()); }
  RegistryBytes(RegistryBytes&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.SetInlineSize(0);
  }
  RegistryBytes& operator=(const RegistryBytes& other) {
    if (this != &other) assign(other);
    return *this;
  }
  RegistryBytes& operator=(RegistryBytes&& other) noexcept {
    if (this != &other) {
      Free();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.SetInlineSize(0);
    }
    return *this;
  }
  ~RegistryBytes() { Free(); }

  // Replaces the bytes (at most 4 GiB); those given may not be this object's own.
  void assign(View bytes) {
    Free();
    Init(bytes.data(), bytes.size());
  }

  const T* data() const noexcept { return OnHeap() ? HeapPointer() : reinterpret_cast<const T*>(raw_); }
  std::size_t size() const noexcept { return OnHeap() ? HeapSize() : raw_[kTag]; }
  bool empty() const noexcept { return size() == 0; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size(); }
  const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  const T& front() const noexcept { return data()[0]; }
  const T& back() const noexcept { return data()[size() - 1]; }

  View view() const noexcept { return View(data(), size()); }
  operator View() const noexcept { return view(); }
  operator Owned() const { return Owned(begin(), end()); }

  friend bool operator==(const RegistryBytes& a, const RegistryBytes& b) noexcept { return Equal(a, b.view()); }
  friend bool operator==(const RegistryBytes& a, View b) noexcept { return Equal(a, b); }
  friend bool operator==(const RegistryBytes& a, const Owned& b) noexcept { return Equal(a, View(b)); }
  friend bool operator==(const RegistryBytes& a, const T* text) noexcept requires std::is_same_v<T, char> {
    return Equal(a, View(text));
  }
  friend std::ostream& operator<<(std::ostream& out, const RegistryBytes& bytes) requires std::is_same_v<T, char> {
    return out << bytes.view();
  }

 private:
  static constexpr std::size_t kInline = 15;
  static constexpr std::size_t kTag = 15;         // the byte that holds the size in place, or:
  static constexpr unsigned char kOnHeap = 0xFF;  // the bytes are on the heap
  static constexpr std::size_t kHeapSizeOffset = sizeof(T*);

  static bool Equal(const RegistryBytes& a, View b) noexcept {
    return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
  }

  bool OnHeap() const noexcept { return raw_[kTag] == kOnHeap; }
  T* HeapPointer() const noexcept {
    T* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  std::size_t HeapSize() const noexcept {
    std::uint32_t n;
    std::memcpy(&n, raw_ + kHeapSizeOffset, sizeof n);
    return n;
  }
  void SetInlineSize(std::size_t n) noexcept { raw_[kTag] = static_cast<unsigned char>(n); }

  // Sets the bytes of an object that holds none on the heap.
  void Init(const T* bytes, std::size_t n) {
    if (n <= kInline) {
      if (n != 0) std::memcpy(raw_, bytes, n);
      SetInlineSize(n);
      return;
    }
    T* p = new T[n];
    std::memcpy(p, bytes, n);
    const auto size = static_cast<std::uint32_t>(n);
    std::memcpy(raw_, &p, sizeof p);
    std::memcpy(raw_ + kHeapSizeOffset, &size, sizeof size);
    raw_[kTag] = kOnHeap;
  }
  void Free() noexcept {
    if (OnHeap()) delete[] HeapPointer();
    SetInlineSize(0);
  }

  alignas(8) unsigned char raw_[16];
};

using RegistryName = RegistryBytes<char>;
using RegistryData = RegistryBytes<std::uint8_t>;

}  // namespace win16
