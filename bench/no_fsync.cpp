// Preloaded into tallycnf by tallybench for one column of its table: makes
// fsync and fdatasync return at once, so that the benchmark can show how
// much of a listing run is spent making the files durable.
extern "C" {
int fsync(int) {
  return 0;
}
int fdatasync(int) {
  return 0;
}
}
