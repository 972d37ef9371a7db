#pragma once
// Native classes the game asks for by name, when present ("does this build have an Opus
// encoder?"). A class that is not registered simply does not exist for the caller.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class NativeObject {
 public:
  virtual ~NativeObject() = default;
  virtual std::string get_class() const = 0;
};

class ClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<NativeObject>()>;

  static bool has(const std::string& name);
  // Null when the class does not exist.
  static std::shared_ptr<NativeObject> create(const std::string& name);
  template <class T>
  static std::shared_ptr<T> create_as(const std::string& name) {
    return std::dynamic_pointer_cast<T>(create(name));
  }
  // Adds or replaces a class (platform layers, tests).
  static void register_class(const std::string& name, Factory factory);
  static void unregister_class(const std::string& name);
  static std::vector<std::string> class_names();
};

}  // namespace eng
