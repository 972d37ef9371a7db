#pragma once
// Every engine object has a 64-bit id and a liveness token. Weak handles (`Ref<T>`) hold the token,
// never just the pointer, so they answer `valid()` == false once the object is gone.
#include <cstdint>
#include <memory>

namespace eng {

using ObjectId = std::uint64_t;

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId get_instance_id() const { return id_; }
  // Shared with every weak handle; expires when the object is destroyed.
  std::weak_ptr<void> alive_token() const { return alive_; }

  // The live object with this id, or nullptr.
  static Object* from_id(ObjectId id);
  static std::size_t live_count();

 private:
  ObjectId id_;
  std::shared_ptr<char> alive_;
};

// A weak handle to an Object (usually a Node). Never dangles: after the object is freed,
// valid() is false and get() returns nullptr.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* obj) { reset(obj); }  // NOLINT: implicit from a raw pointer is the convenient form

  void reset(T* obj = nullptr) {
    ptr_ = obj;
    token_ = obj ? static_cast<const Object*>(obj)->alive_token() : std::weak_ptr<void>();
  }
  bool valid() const { return ptr_ && !token_.expired(); }
  explicit operator bool() const { return valid(); }
  T* get() const { return valid() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }

  template <class U>
  Ref<U> cast() const {
    return Ref<U>(dynamic_cast<U*>(get()));
  }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> token_;
};

}  // namespace eng
