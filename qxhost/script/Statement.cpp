/*
 * Looks up a parsed statement's arguments by role and reads an argument's list of views back from
 * its word.
 */
#include "qxhost/script/Statement.h"

#include "qxhost/script/Pattern.h"

namespace qxhost {

std::vector<int> Arg::Views() const {
    std::vector<int> views;
    // A word that is no view list yields the one number in `integer`.
    if (!ParseViewList(AsToken(), &views)) views.assign(1, static_cast<int>(integer));
    return views;
}

const Arg* Statement::Find(const char* role, int index) const {
    for (const Arg& arg : args)
        if (arg.role == role && index-- == 0) return &arg;
    return nullptr;
}

std::vector<const Arg*> Statement::All(const char* role) const {
    std::vector<const Arg*> out;
    for (const Arg& arg : args)
        if (arg.role == role) out.push_back(&arg);
    return out;
}

}  // namespace qxhost
