#pragma once
// How often the page's script engine collects its garbage. WebKit's web process runs the page in
// JavaScriptCore, which on a machine with 16 GB of memory or more lets its heap grow to several
// times what stays alive before the next collection, and puts off collections that would follow
// each other closely. A page that takes endless terminal output (some bytes of short-lived objects
// for every byte of output) then carries one or two hundred megabytes of garbage between
// collections. Collected as on a smaller machine, the heap grows to about twice what stays alive
// and a young collection (a millisecond or two) comes every twenty megabytes or so.

namespace vorn {

// Tells JavaScriptCore, through the environment the web process inherits, to size its heap as on a
// machine with less memory: only when the user has not set that variable, and for this program
// alone (its children do not inherit it). Called first thing, before GTK, WebKit or any other
// thread starts.
void collect_page_heap_as_on_smaller_machines();

}
