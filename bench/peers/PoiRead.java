// PoiRead FILE: reads every cell of every sheet of an .xls file with Apache
// POI (Debian's libapache-poi-java) and prints the number of values and
// their checksum (numbers plus text lengths), as the other readers of
// compare.sh do. Formula cells count with their cached result.
import java.io.File;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.poifs.filesystem.POIFSFileSystem;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public final class PoiRead {
  public static void main(String[] args) throws Exception {
    long values = 0;
    double checksum = 0;
    try (POIFSFileSystem fs = new POIFSFileSystem(new File(args[0]), true);
         HSSFWorkbook book = new HSSFWorkbook(fs.getRoot(), true)) {
      for (Sheet sheet : book) {
        for (Row row : sheet) {
          for (Cell cell : row) {
            CellType type = cell.getCellType();
            if (type == CellType.FORMULA) type = cell.getCachedFormulaResultType();
            if (type == CellType.NUMERIC) {
              checksum += cell.getNumericCellValue();
              ++values;
            } else if (type == CellType.STRING) {
              checksum += cell.getRichStringCellValue().getString().length();
              ++values;
            }
          }
        }
      }
    }
    System.out.println(values + " " + checksum);
  }
}
