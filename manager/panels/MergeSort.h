// MergeSort.h: a stable merge sort that only asks less(a, b) and stays correct (terminates,
// keeps every element once) whatever the answers are, even for a comparator that never says
// "equal" or contradicts itself.
#pragma once

#include <cstddef>
#include <vector>

namespace lv {

// Sorts v; an element of the right half moves before one of the left half only when
// less(right, left) holds.
template <class T, class Less>
void mergeSort(std::vector<T>& v, Less less) {
  const size_t n = v.size();
  if (n < 2) return;
  std::vector<T> buffer(n);
  std::vector<T>* from = &v;
  std::vector<T>* to = &buffer;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (less((*from)[j], (*from)[i]))
          (*to)[k++] = (*from)[j++];
        else
          (*to)[k++] = (*from)[i++];
      }
      while (i < mid) (*to)[k++] = (*from)[i++];
      while (j < hi) (*to)[k++] = (*from)[j++];
    }
    std::swap(from, to);
  }
  if (from != &v) v.swap(*from);
}

}  // namespace lv
