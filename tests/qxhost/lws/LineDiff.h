// The lines two texts differ in: "-" for a line only the first has, "+"
// for one only the second has, in order (a longest-common-subsequence
// diff; line ends are kept, so a changed line end shows).
#pragma once

#include <string>
#include <vector>

namespace qxtest {

inline std::vector<std::string> SplitKeepingEnds(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(begin, end - begin));
        begin = end;
    }
    return lines;
}

inline std::vector<std::string> LineDiff(const std::string& before, const std::string& after) {
    const std::vector<std::string> a = SplitKeepingEnds(before), b = SplitKeepingEnds(after);
    std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::string> diff;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
            diff.push_back("-" + a[i++]);
        } else {
            diff.push_back("+" + b[j++]);
        }
    }
    return diff;
}

}  // namespace qxtest
