// Start-up of list: it keeps the type description of its list node, which nothing in
// the programs reads.
//
// A Node is a plain value, not synchronised; NodeType() is set at start-up and then only
// read.
#pragma once

#include <typeinfo>

namespace list {

// A node of a doubly linked list.
struct Node {
  Node* prev = nullptr;
  Node* next = nullptr;
};

void Init();

// The run-time type description of Node, kept at start-up.
const std::type_info& NodeType();

}  // namespace list
