/* The obvious C program for the same job, written only as a yardstick for
 * the benchmarks: fgets into a 2048-byte buffer, strncmp for the headers,
 * sscanf per field and fprintf per record. Not part of the product. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char* argv[]) {
  char line[2048];
  char field[2048]; /* a field is at most a line */
  char format[32];
  if (argc < 5) return 2;
  FILE* in = fopen(argv[1], "r");
  FILE* out = fopen(argv[4], "w");
  if (in == NULL || out == NULL) return 1;
  fprintf(out, "%s\r\n", argv[2]);
  int width = 6;
  for (int i = 0; i < 7; ++i) fgets(line, sizeof line, in);
  if (strncmp(line, "NUM", 3) == 0) width = atoi(line + 3);
  snprintf(format, sizeof format, "%%14lf  %%%dld,\r\n", argc == 6 ? atoi(argv[5]) : 6);
  double wanted = atof(argv[3]);
  int found = 0;
  while (!found && fgets(line, sizeof line, in) != NULL) {
    if (strncmp(line, "DATUM", 5) == 0) {
      if (fgets(line, sizeof line, in) == NULL) break;
      found = strncmp(line, argv[3], 10) == 0;
    } else if (strncmp(line, "ZEIT", 4) == 0) {
      double label;
      if (fgets(line, sizeof line, in) == NULL) break;
      found = sscanf(line, "%lf", &label) == 1 && label == wanted;
    }
  }
  if (!found) { printf("\nUnable to find time step <%s>?!\n", argv[3]); return 1; }
  found = 0;
  while (fgets(line, sizeof line, in) != NULL) {
    if (strncmp(line, "DATUM", 5) == 0 || strncmp(line, "ZEIT", 4) == 0) break;
    if (strncmp(line, argv[2], 4) == 0) { found = 1; break; }
  }
  if (!found) { printf("\nUnable to find data type <%s>?!\n", argv[2]); return 1; }
  while (fgets(line, sizeof line, in) != NULL) {
    long node;
    if (sscanf(line, "%ld", &node) != 1) break;
    size_t length = strlen(line);
    for (int k = 0; k < 5; ++k) {
      size_t start = (size_t)k * (size_t)(width + 10);
      double value = 0;
      if (start >= length) break;
      size_t count = (size_t)width < sizeof field - 1 ? (size_t)width : sizeof field - 1;
      strncpy(field, line + start, count);
      field[count] = '\0';
      if (sscanf(field, "%ld", &node) != 1) break;
      field[0] = '\0';
      if (start + (size_t)width < length) {
        strncpy(field, line + start + width, 10);
        field[10] = '\0';
      }
      sscanf(field, "%lf", &value);
      fprintf(out, format, value, node);
    }
  }
  fclose(in);
  return fclose(out) == 0 ? 0 : 1;
}
