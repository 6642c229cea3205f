// Reference counting of the workbook model.
//
// The model hands its objects out through interfaces (IXLSWorkbook,
// IXLSWorkSheets, IXLSRange). Two lifetimes meet there:
//   - counted objects (the workbook, the ranges made by Item, Offset, Range
//     and the others) live as long as somebody holds a reference and destroy
//     themselves when the last one is dropped;
//   - owned objects (the sheet collection, the sheets, a sheet's whole-sheet
//     range) belong to their owner, which destroys them; taking and dropping
//     references on them does nothing and answers -1, so a reference must
//     never outlive the owner.
// TXLSObject carries the count and the RefCounted flag. XLSRef<I> is the
// smart pointer that takes a reference when it gets a pointer and drops it
// when it lets go; counted objects are only ever held through it.
#pragma once

#include <cstdint>
#include <utility>

namespace xls {

// What QueryInterface can be asked for.
enum class XLSInterface : int32_t {
  Unknown = 0,
  Workbook = 1,
  WorkSheets = 2,
  Range = 3,
};

// The three operations every interface starts with, in their fixed order:
// query, add reference, drop reference.
class IXLSUnknown {
 public:
  // The object seen through another of its interfaces, with one reference
  // taken for the caller, or nullptr when it has no such interface.
  virtual IXLSUnknown* QueryInterface(XLSInterface which) = 0;
  // New count, or -1 for an object that is not counted.
  virtual int32_t AddRef() = 0;
  // New count (0: the object is gone), or -1 for an object that is not
  // counted.
  virtual int32_t Release() = 0;

 protected:
  // Objects are never destroyed through an interface pointer: counted ones
  // destroy themselves, owned ones are destroyed by their owner.
  ~IXLSUnknown() = default;
};

class TXLSObject {
 public:
  explicit TXLSObject(bool ref_counted) : ref_counted_(ref_counted) {}
  TXLSObject(const TXLSObject&) = delete;
  TXLSObject& operator=(const TXLSObject&) = delete;
  virtual ~TXLSObject() = default;

  bool RefCounted() const noexcept { return ref_counted_; }
  // References currently held; always 0 for an object that is not counted.
  int32_t RefCount() const noexcept { return ref_count_; }

 protected:
  // An owner switches counting off for the parts it destroys itself, right
  // after constructing them and before handing out any reference.
  void SetRefCounted(bool on) noexcept { ref_counted_ = on; }

  // The shared bodies of AddRef and Release for the implementing classes. A
  // new object starts at 0 and is destroyed when the count comes back to 0.
  int32_t AddReference() noexcept {
    if (!ref_counted_) return -1;
    return ++ref_count_;
  }
  int32_t DropReference() noexcept {
    if (!ref_counted_) return -1;
    const int32_t left = --ref_count_;
    if (left == 0) delete this;
    return left;
  }

 private:
  int32_t ref_count_ = 0;
  bool ref_counted_;
};

// Holds one reference to an interface (or to any class with AddRef and
// Release). Copies take a reference, destruction and reset drop it; a null
// XLSRef is "no object".
template <class T>
class XLSRef {
 public:
  XLSRef() noexcept = default;
  XLSRef(std::nullptr_t) noexcept {}
  // Takes a reference on p. A freshly constructed counted object starts at
  // count 0, so wrapping it is what keeps it alive.
  explicit XLSRef(T* p) noexcept : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  XLSRef(const XLSRef& o) noexcept : XLSRef(o.ptr_) {}
  XLSRef(XLSRef&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  template <class U>
  XLSRef(const XLSRef<U>& o) noexcept : XLSRef(static_cast<T*>(o.get())) {}
  ~XLSRef() { reset(); }

  XLSRef& operator=(const XLSRef& o) noexcept {
    XLSRef copy(o);
    swap(copy);
    return *this;
  }
  XLSRef& operator=(XLSRef&& o) noexcept {
    XLSRef moved(std::move(o));
    swap(moved);
    return *this;
  }
  XLSRef& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  // Drops the reference; the object may be destroyed here.
  void reset() noexcept {
    if (T* p = std::exchange(ptr_, nullptr)) p->Release();
  }
  // Takes over a reference that the caller already holds (from
  // QueryInterface), without taking another one.
  static XLSRef Adopt(T* p) noexcept {
    XLSRef r;
    r.ptr_ = p;
    return r;
  }
  void swap(XLSRef& o) noexcept { std::swap(ptr_, o.ptr_); }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  bool operator==(const XLSRef& o) const noexcept { return ptr_ == o.ptr_; }
  bool operator==(std::nullptr_t) const noexcept { return ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace xls
