#include "platform/ref.hpp"

#include <cxxabi.h>

#include <cstdlib>

namespace platform {

Object::Object() : lifeline_(std::make_shared<Lifeline>(Lifeline{this})) {}

Object::~Object() { lifeline_->target = nullptr; }

std::string typeNameOf(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Namespaces add nothing to a message about a game's object.
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace platform
