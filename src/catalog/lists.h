// The stored-object root and the list library, under the names the catalog uses for them.
#pragma once

#include "lists/node_pool.h"
#include "lists/persistent.h"

namespace qv::catalog {

using lists::ChainRecord;
using lists::DLinkedList;
using lists::DListNode;
using lists::DoublyLinked;
using lists::GenericList;
using lists::Key;
using lists::LinkedList;
using lists::ListCore;
using lists::ListNode;
using lists::NodePoolBytes;
using lists::PersistentObject;
using lists::RegisterContainerTypes;
using lists::SinglyLinked;
using lists::SortedCore;
using lists::SortedDList;
using lists::SortedList;
using stream::ObjectStream;

namespace codes {
using namespace lists::codes;
}  // namespace codes

}  // namespace qv::catalog
