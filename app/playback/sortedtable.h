/*
 * Holds unique keys in ascending order, which the binary search behind each lookup depends on. New
 * rows enter through operator[], which places them at their sorted position, and erasing keeps the
 * rest in order. Unlike with std::map, inserting or erasing moves rows, so iterators and
 * references into the table don't survive it. Iterators also expose the key as writable, and
 * changing it there would break the order.
 */
#pragma once

// A map kept as one sorted vector: the player thread's books. Lookups are
// binary searches, iteration runs in key order like std::map, and inserts,
// erases, clear() and copy-assignment into a table reserved large enough
// allocate nothing, so tables sized before playback starts stay put while
// it plays.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavlo::midi {

// Key needs < and == that agree with each other, and operator[] needs a Value that can be
// value-initialized.
template <typename Key, typename Value>
class SortedTable {
public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    SortedTable() = default;
    SortedTable(std::initializer_list<value_type> entries)
    {
        // Entries may come unsorted, and the last of a repeated key wins: 3:a, 1:b, 3:c becomes
        // 1:b, 3:c.
        for (const value_type& e : entries)
            (*this)[e.first] = e.second;
    }
    // Copy-assignment keeps this table's storage when it is large enough.
    SortedTable(const SortedTable&) = default;
    SortedTable(SortedTable&&) noexcept = default;
    SortedTable& operator=(const SortedTable& other)
    {
        // Assigning a vector from its own range is undefined, hence the self-check.
        if (this != &other)
            rows.assign(other.rows.begin(), other.rows.end());
        return *this;
    }
    // Takes over the other table's storage, so room reserved in this one is lost; copy-assign
    // where it must stay. swap() exchanges the reserved room too.
    SortedTable& operator=(SortedTable&&) noexcept = default;

    void reserve(std::size_t n) { rows.reserve(n); }
    std::size_t capacity() const { return rows.capacity(); }
    std::size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    void clear() { rows.clear(); }
    void swap(SortedTable& other) noexcept { rows.swap(other.rows); }

    iterator begin() { return rows.begin(); }
    iterator end() { return rows.end(); }
    const_iterator begin() const { return rows.begin(); }
    const_iterator end() const { return rows.end(); }

    iterator find(const Key& key)
    {
        // The lower bound is the first key not less than the one sought, so it may be a larger key
        // or the end; both count as not found.
        auto it = lowerBound(key);
        return it != rows.end() && it->first == key ? it : rows.end();
    }
    const_iterator find(const Key& key) const
    {
        auto it = lowerBound(key);
        return it != rows.end() && it->first == key ? it : rows.end();
    }
    std::size_t count(const Key& key) const { return find(key) != end() ? 1 : 0; }
    const Value& at(const Key& key) const
    {
        auto it = find(key);
        if (it == end())
            throw std::out_of_range("SortedTable::at");
        return it->second;
    }
    Value& operator[](const Key& key)
    {
        auto it = lowerBound(key);
        // Inserting at the lower bound keeps the order: with keys 2, 5 and 9, a new 7 goes in
        // front of 9. It reallocates once size has reached capacity.
        if (it == rows.end() || !(it->first == key))
            it = rows.insert(it, value_type(key, Value{}));
        return it->second;
    }
    std::size_t erase(const Key& key)
    {
        auto it = find(key);
        if (it == rows.end())
            return 0;
        rows.erase(it);
        return 1;
    }
    // Returns the row after the erased one, so a loop can go on from there.
    iterator erase(const_iterator it) { return rows.erase(it); }
    template <typename Predicate>
    std::size_t eraseIf(Predicate&& which)
    {
        const std::size_t before = rows.size();
        // remove_if keeps the remaining rows in their order, so no new sort is needed, and one
        // pass replaces a shift of the tail for each erased row.
        rows.erase(std::remove_if(rows.begin(), rows.end(), which), rows.end());
        return before - rows.size();
    }

    // Sorted unique keys make this independent of the order of insertion; capacity doesn't count.
    friend bool operator==(const SortedTable& a, const SortedTable& b) { return a.rows == b.rows; }

private:
    iterator lowerBound(const Key& key)
    {
        return std::lower_bound(rows.begin(), rows.end(), key,
                                [](const value_type& row, const Key& k) { return row.first < k; });
    }
    const_iterator lowerBound(const Key& key) const
    {
        return std::lower_bound(rows.begin(), rows.end(), key,
                                [](const value_type& row, const Key& k) { return row.first < k; });
    }

    std::vector<value_type> rows;
};

}  // namespace tavlo::midi
