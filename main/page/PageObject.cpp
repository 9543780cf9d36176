#include "main/page/PageObject.h"

#include "base/Json.h"

namespace tovarin::PageObject {

std::string holderOf(std::initializer_list<std::string_view> path, std::string_view method) {
  Json keys = Json::array();
  for (auto key : path) keys.push_back(std::string(key));
  // JSON text is a script literal: no name can end its string.
  return holderAt(toJsonText(keys), method);
}

std::string holderAt(std::string_view pathExpression, std::string_view method) {
  return "(function (keys, method) {\n"
         "  try {\n"
         "    let object = window;\n"
         "    for (let i = 0; i < keys.length; ++i) {\n"
         "      object = object[keys[i]];\n"
         "      if (typeof object !== 'object' || object === null || object.window === object) return null;\n"
         "    }\n"
         "    return typeof object[method] === 'function' ? object : null;\n"
         "  } catch (e) {\n"
         "    return null;\n"
         "  }\n"
         "})(" + std::string(pathExpression) + ", " + toJsonText(Json(std::string(method))) + ")";
}

std::string hasMethod(std::initializer_list<std::string_view> path, std::string_view method) {
  return "(" + holderOf(path, method) + " !== null)";
}

}  // namespace tovarin::PageObject
