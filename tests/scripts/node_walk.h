#pragma once
// Finding the nodes a builder made: every node of one type under a root, the root included, in
// tree order (a parent before its children, children in their own order).
#include <vector>

#include "engine/core/node.h"

namespace volkaro::test {

template <class T>
std::vector<T*> all_of(eng::Node* root) {
  std::vector<T*> out;
  std::vector<eng::Node*> stack{root};
  while (!stack.empty()) {
    eng::Node* n = stack.back();
    stack.pop_back();
    if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
    auto kids = n->get_children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace volkaro::test
