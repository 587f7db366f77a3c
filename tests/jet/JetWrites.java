// Test peer: applies a list of writes to a Jet file through the public Java Jet library
// beside the Jet oracle (compiled and run by tests/jet/relationship_test.cpp, never part of
// the program). One operation per line, fields separated by tabs:
//   relate PRIMARY PCOLUMN RELATED RCOLUMN FLAGS   a relationship as Access makes it (FLAGS as
//                                                  MSysRelationships' grbit: 0x2 not enforced,
//                                                  0x100 cascading updates, 0x1000 cascading deletes)
//   insert TABLE COLUMN=VALUE ...                  a new row
//   update TABLE KEYCOLUMN=KEY COLUMN=VALUE ...    the first row with that key changed
//   delete TABLE KEYCOLUMN=KEY                     the first row with that key deleted
// A VALUE is NULL, a whole number for number columns, else text. Prints per line "ok",
// "refused" (the library refused the write as breaking a relationship) or "error <text>".
import com.healthmarketscience.jackcess.*;
import java.io.File;
import java.nio.file.Files;
import java.util.*;

public class JetWrites {
  static Object value(Table t, String column, String text) {
    if (text.equals("NULL")) return null;
    DataType type = t.getColumn(column).getType();
    switch (type) {
      case LONG: return Integer.valueOf(text);
      case INT: return Short.valueOf(text);
      case BYTE: return Byte.valueOf(text);
      default: return text;
    }
  }

  static Map<String, Object> values(Table t, String[] f, int from) {
    Map<String, Object> m = new LinkedHashMap<>();
    for (int i = from; i < f.length; i++) {
      int eq = f[i].indexOf('=');
      String c = f[i].substring(0, eq);
      m.put(c, value(t, c, f[i].substring(eq + 1)));
    }
    return m;
  }

  static Cursor find(Table t, String keyValue) throws Exception {
    int eq = keyValue.indexOf('=');
    String c = keyValue.substring(0, eq);
    Cursor cur = CursorBuilder.createCursor(t);
    if (!cur.findFirstRow(Collections.singletonMap(c, value(t, c, keyValue.substring(eq + 1)))))
      throw new IllegalStateException("no row " + keyValue);
    return cur;
  }

  public static void main(String[] a) throws Exception {
    Database db = new DatabaseBuilder(new File(a[0])).open();
    for (String line : Files.readAllLines(new File(a[1]).toPath())) {
      if (line.isEmpty()) continue;
      String[] f = line.split("\t");
      try {
        switch (f[0]) {
          case "relate": {
            int flags = Integer.decode(f[5]);
            RelationshipBuilder b = new RelationshipBuilder(db.getTable(f[1]), db.getTable(f[3])).addColumns(f[2], f[4]);
            if ((flags & 0x2) == 0) b.setReferentialIntegrity();
            if ((flags & 0x100) != 0) b.setCascadeUpdates();
            if ((flags & 0x1000) != 0) b.setCascadeDeletes();
            b.toRelationship(db);
            break;
          }
          case "insert": { Table t = db.getTable(f[1]); t.addRowFromMap(values(t, f, 2)); break; }
          case "update": { Table t = db.getTable(f[1]); find(t, f[2]).updateCurrentRowFromMap(values(t, f, 3)); break; }
          case "delete": { Table t = db.getTable(f[1]); find(t, f[2]).deleteCurrentRow(); break; }
          default: throw new IllegalArgumentException("unknown operation " + f[0]);
        }
        System.out.println("ok");
      } catch (ConstraintViolationException e) {
        System.out.println("refused");
      } catch (Exception e) {
        System.out.println("error " + e);
      }
    }
    db.close();
  }
}
