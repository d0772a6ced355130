/* Makes the launcher's icons: the program's 512 px icon scaled to each size given, written as
 * <out>/<size>x<size>/apps/<name>.png (the hicolor theme's layout).
 * Usage: make_icons <icon.png> <out folder> <name> <size>... */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: make_icons <icon.png> <out folder> <name> <size>...\n");
    return 2;
  }
  GError* error = NULL;
  GdkPixbuf* source = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!source) {
    fprintf(stderr, "make_icons: %s\n", error->message);
    return 1;
  }
  int status = 0;
  for (int i = 4; i < argc && status == 0; ++i) {
    int size = atoi(argv[i]);
    gchar* dir = g_strdup_printf("%s/%dx%d/apps", argv[2], size, size);
    gchar* file = g_strdup_printf("%s/%s.png", dir, argv[3]);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER);
    if (size <= 0 || !scaled || g_mkdir_with_parents(dir, 0755) != 0 ||
        !gdk_pixbuf_save(scaled, file, "png", &error, NULL)) {
      fprintf(stderr, "make_icons: cannot write %s%s%s\n", file, error ? ": " : "",
              error ? error->message : "");
      status = 1;
    }
    if (scaled) g_object_unref(scaled);
    g_free(file);
    g_free(dir);
  }
  g_object_unref(source);
  return status;
}
