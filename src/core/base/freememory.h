#pragma once

// Hands the memory freed so far back to the system where the allocator keeps
// it (the freed pages of ended worker threads among it): after a large build
// whose temporary documents and records are gone.
void ReleaseFreedMemory();
