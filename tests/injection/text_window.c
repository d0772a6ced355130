/* A window with one multi-line text field for the desktop tests. It writes the field's text to
 * the file named by its first argument after every change. With --refuse-paste the field takes
 * no paste (Ctrl+V and Shift+Insert do nothing) but still takes typed keys. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static const char *out_path;

static void write_text(GtkTextBuffer *buffer, gpointer unused) {
  (void)unused;
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  gchar *tmp = g_strconcat(out_path, ".tmp", NULL);
  g_file_set_contents(tmp, text, -1, NULL);
  rename(tmp, out_path);
  g_free(tmp);
  g_free(text);
}

static void refuse(GtkTextView *view, gpointer unused) {
  (void)unused;
  g_signal_stop_emission_by_name(view, "paste-clipboard");
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  out_path = argv[1];
  gtk_init(&argc, &argv);
  g_set_prgname("morvane-text-window");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Test field - Text Window");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 200);
  GtkWidget *view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  g_signal_connect(buffer, "changed", G_CALLBACK(write_text), NULL);
  if (argc > 2 && strcmp(argv[2], "--refuse-paste") == 0) {
    g_signal_connect(view, "paste-clipboard", G_CALLBACK(refuse), NULL);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  write_text(buffer, NULL);
  gtk_main();
  return 0;
}
