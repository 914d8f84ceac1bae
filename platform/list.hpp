#pragma once
// A designer list: a std::vector whose at() throws platform::IndexOutOfRange, which names the list,
// so that an index past its end is reported with the field, the index and the length.

#include <cstddef>
#include <vector>

#include "platform/ref.hpp"

namespace platform {

template <typename T>
class List : public std::vector<T> {
public:
    using std::vector<T>::vector;

    T& at(std::size_t index) {
        check(index);
        return (*this)[index];
    }
    const T& at(std::size_t index) const {
        check(index);
        return (*this)[index];
    }

private:
    void check(std::size_t index) const {
        if (index >= this->size()) throw IndexOutOfRange(this, index, this->size());
    }
};

}  // namespace platform
