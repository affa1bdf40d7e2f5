#pragma once

// Benchmarks are named "group/implementation/argument". After the run, BenchMain prints for
// every group and argument the time of each implementation as a ratio to "ours", so the
// references are measured in the same run as our code.
