#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tovarin::PageObject {

// Script expressions that find an object the page put on its window. A name the page
// has not defined still reads as something: named access makes it an element of the
// page or a frame, and a frame names itself (`window.name`) and its own frames as it
// likes, so `window.__x && window.__x.deliver` holds for a frame called "__x" with a
// frame called "deliver". Every step must be a plain object that is no window, and the
// method a function.

// The object at window.<path...> when it has a function `method`, else null. An empty
// path is the window itself.
[[nodiscard]] std::string holderOf(std::initializer_list<std::string_view> path, std::string_view method);
// The same, with the path given as a script expression that makes an array of names
// (for names a script receives as its arguments).
[[nodiscard]] std::string holderAt(std::string_view pathExpression, std::string_view method);
// true when holderOf() finds the object, else false.
[[nodiscard]] std::string hasMethod(std::initializer_list<std::string_view> path, std::string_view method);

}  // namespace tovarin::PageObject
