/* A peer for bench/compare.sh: opens a workbook with the freexl library
   (Debian libfreexl-dev) and reads every cell of every worksheet once,
   printing the count of non-null values and a checksum like xlsbench. */
#include <freexl.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  const void* handle = NULL;
  unsigned int sheets = 0;
  long long values = 0;
  double sum = 0;
  if (argc != 2 || freexl_open(argv[1], &handle) != FREEXL_OK) return 1;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
  for (unsigned int s = 0; s < sheets; ++s) {
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(handle, (unsigned short)s) != FREEXL_OK) continue;
    freexl_worksheet_dimensions(handle, &rows, &cols);
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL) continue;
        ++values;
        if (v.type == FREEXL_CELL_INT)
          sum += v.value.int_value;
        else if (v.type == FREEXL_CELL_DOUBLE)
          sum += v.value.double_value;
        else if (v.value.text_value)
          sum += (double)strlen(v.value.text_value);
      }
    }
  }
  freexl_close(handle);
  printf("values %lld checksum %f\n", values, sum);
  return 0;
}
