// The profile job on pugixml: load the whole document into a tree, then walk
// it in document order, acting on each element when the walk enters it and
// again when it leaves it.
//
//     pugixml_profiles FILE
#include <cstdio>
#include <cstring>

#include <pugixml.hpp>

#include "profile_job.h"

namespace {

JobValue findAttribute(pugi::xml_node node, const char *name) {
    pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? jobTerminated(attribute.value()) : jobAbsent();
}

void enter(pugi::xml_node node) {
    if (std::strcmp(node.name(), "user") == 0)
        jobOpenUser(findAttribute(node, "name"));
    else if (std::strcmp(node.name(), "param") == 0)
        jobParam(findAttribute(node, "name"), findAttribute(node, "value"));
}

void leave(pugi::xml_node node) {
    if (std::strcmp(node.name(), "user") == 0) jobCloseUser();
}

// Depth first without recursion, so deep nesting cannot exhaust the stack.
void walk(const pugi::xml_document &document) {
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element) enter(node);
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        for (;;) {
            if (node.type() == pugi::node_element) leave(node);
            if (pugi::xml_node sibling = node.next_sibling()) {
                node = sibling;
                break;
            }
            node = node.parent();
            if (!node || node == document) return;
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pugixml_profiles FILE\n");
        return 2;
    }
    pugi::xml_document document;
    pugi::xml_parse_result result = document.load_file(argv[1], pugi::parse_default);
    if (!result) {
        std::fprintf(stderr, "pugixml_profiles: %s: %s at offset %lld\n", argv[1],
                     result.description(), static_cast<long long>(result.offset));
        return 1;
    }
    walk(document);
    return jobFinish("pugixml_profiles");
}
