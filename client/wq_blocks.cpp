// Session result blocks and scratch value room of the session wrapper.
#include "client/wq_blocks.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>

namespace quorin::client {

namespace {

// Owns each live block under its handle. The lock covers both the map and the running handle
// count.
struct block_table_type {
    std::mutex lock;
    std::map<std::uint32_t, std::unique_ptr<char[]>> blocks;
    std::uint32_t last_handle = 0;
};

block_table_type& BlockTable() {
    static block_table_type table;
    return table;
}

std::atomic<bool> AllocationsFail{false};

}  // namespace

bool MakeResultBlock(ResultBlock& block) {
    block = ResultBlock{};
    if (AllocationsFail.load()) return false;
    // The trailing () zeroes the bytes, and nothrow turns a failed allocation into null, which is
    // reported as false.
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[ResultBlockSize]());
    if (!bytes) return false;
    block_table_type& table = BlockTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Handle 0 means "no block"; skip it and any handle still in use when the count wraps.
    do {
        ++table.last_handle;
    } while (table.last_handle == 0 || table.blocks.count(table.last_handle) != 0);
    // The address is taken before the move: ownership passes to the map while the bytes stay where
    // they are.
    block.text = bytes.get();
    block.handle = table.last_handle;
    table.blocks.emplace(block.handle, std::move(bytes));
    return true;
}

void ReleaseResultBlock(ResultBlock& block) {
    // The check takes and drops the table lock itself, so it has to finish before the guard below;
    // std::mutex is not recursive.
    if (LiveResultBlock(&block) != nullptr) {
        block_table_type& table = BlockTable();
        std::lock_guard<std::mutex> guard(table.lock);
        table.blocks.erase(block.handle);
    }
    block = ResultBlock{};
}

char* LiveResultBlock(const ResultBlock* block) {
    if (block == nullptr || block->handle == 0) return nullptr;
    block_table_type& table = BlockTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.blocks.find(block->handle);
    // A matching handle is not enough: the address must also be the start of that same block.
    if (found == table.blocks.end() || found->second.get() != block->text) return nullptr;
    return block->text;
}

std::unique_ptr<double[]> MakeValueBlock() {
    if (AllocationsFail.load()) return nullptr;
    return std::unique_ptr<double[]>(new (std::nothrow) double[ValueCapacity]());
}

void FailBlockAllocations(bool fail) {
    AllocationsFail.store(fail);
}

}  // namespace quorin::client
