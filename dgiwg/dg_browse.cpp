// Listings ("browse") of ASRP, USRP and SRG transmittals: the transmittal
// header, general information, source and quality files as text lines.
//
// Every line is a label cut or padded to 15 characters followed by the
// value; the value formats:
//   s "%-15.15s%s"   s_ "%-15.15s%s "   l "%-15.15s%ld"   l_ "%-15.15s%ld "
//   f "%-15.15s%lf"  f_ "%-15.15s%lf "
// The SPR lines and the metric support coefficients ("%-15.15s%22lf") are
// listed by core (core/iso8211_sou.h).
// Comment lines carry the label "Comment Header".
#include <array>
#include <cstdio>
#include <cstring>

#include "dgiwg/dg_util.h"

namespace dgiwg {

namespace {

// The label that marks every comment line of a listing.
const char kComment[] = "Comment Header";

void s(TEXT_LIST* l, const char* label, const char* v) {
  text_list_addf(l, "%-15.15s%s", label, v);
}
void s_(TEXT_LIST* l, const char* label, const char* v) {
  text_list_addf(l, "%-15.15s%s ", label, v);
}
// `%ld` expects a long, so the int32 value is widened to match the format.
void n(TEXT_LIST* l, const char* label, int32_t v) {
  text_list_addf(l, "%-15.15s%ld", label, static_cast<long>(v));
}
void n_(TEXT_LIST* l, const char* label, int32_t v) {
  text_list_addf(l, "%-15.15s%ld ", label, static_cast<long>(v));
}
// `%lf` prints six decimals: 12.5 is listed as 12.500000.
void f(TEXT_LIST* l, const char* label, double v) { text_list_addf(l, "%-15.15s%lf", label, v); }
void f_(TEXT_LIST* l, const char* label, double v) { text_list_addf(l, "%-15.15s%lf ", label, v); }
void comment(TEXT_LIST* l, const char* title) { s(l, kComment, title); }
// The record identifier lines (001 field); the CRP header texts have none.
void ids(TEXT_LIST* l, int32_t type, const char* RTY, int32_t RID) {
  if (type == DG_CRP) return;
  s(l, "001->RTY", RTY);
  n(l, "001->RID", RID);
}

// The four QSR lines of a transmittal, source or quality record.
void list_qsr(TEXT_LIST* l, const char* QSS, const char* QOD, const char* DAT, const char* QLE) {
  s(l, "QSR->QSS", QSS);
  s(l, "QSR->QOD", QOD);
  s(l, "QSR->DAT", DAT);
  s(l, "QSR->QLE", QLE);
}

// Lists one image record of a general information file. ASRP and ASRP_CDV show ARV and BRV, and
// CRP shows neither these nor LOD, LAD and UNIloa. Other products show LOD, LAD and UNIloa
// instead. The caller numbers records from 1.
void list_image(TEXT_LIST* l, int32_t type, const gen_r2& img, int number) {
  text_list_addf(l, "%-15.15s%s %d", kComment, "GENERAL_INFORMATION_RECORD", number);
  ids(l, type, img.RTY, img.RID);
  s(l, "DSI->PRT", img.PRT);
  s(l, "DSI->NAM", img.NAM);
  n_(l, "GEN->STR", img.STR);
  if (type == DG_ASRP || type == DG_ASRP_CDV) {
    n_(l, "GEN->ARV", img.ARV);
    n_(l, "GEN->BRV", img.BRV);
  } else if (type != DG_CRP) {
    f(l, "GEN->LOD", img.LOD);
    f(l, "GEN->LAD", img.LAD);
    s_(l, "GEN->UNIloa", img.UNIloa);
  }
  f(l, "GEN->SWO", img.SWO);
  f(l, "GEN->SWA", img.SWA);
  f(l, "GEN->NEO", img.NEO);
  f(l, "GEN->NEA", img.NEA);
  n_(l, "GEN->SCA", img.SCA);
  n_(l, "GEN->ZNA", img.ZNA);
  f(l, "GEN->PSP", img.PSP);
  s(l, "GEN->IMR", img.IMR);
  f(l, "GEN->LSO", img.LSO);
  f(l, "GEN->PSO", img.PSO);
  s(l, "GEN->TXT", img.TXT);
  iso_list_spr(l, img.spr);
  // One band triple is listed per entry of `img.BDF`.
  for (const dg_band& b : img.BDF) {
    s(l, "BDF->BID", b.BID);
    n_(l, "BDF->WS1", b.WS1);
    n_(l, "BDF->WS2", b.WS2);
  }
}

void list_source(TEXT_LIST* l, int32_t type, const sou_file& sou, int number) {
  // When the file has no first record, a value-initialised static record is listed instead. Every
  // label still appears, with zeros, and the RCI loop lists nothing.
  static const sou_r1 kNone{};
  const sou_r1& r1 = sou.r1 ? *sou.r1 : kNone;
  text_list_addf(l, "%-15.15s%s%d%s", kComment, "SOURCE INFORMATION FILE NUMBER ", number,
                 " -- .SOU");
  comment(l, "SOURCE_RECORD");
  ids(l, type, r1.RTY, r1.RID);
  n_(l, "SGF->NST", r1.NST);
  n(l, "SGF->NLI", r1.NLI);
  n_(l, "SGF->NIN", r1.NIN);
  s(l, "SOR->PRT", r1.PRT);
  s(l, "SOR->URF", r1.URF);
  s(l, "SOR->EDN", r1.EDN);
  s(l, "SOR->NAM", r1.NAM);
  s(l, "SOR->DAT1", r1.DAT1);
  s(l, "SOR->DAT2", r1.DAT2);
  s(l, "SOR->COU", r1.COU);
  n_(l, "SOR->SCA", r1.SCA);
  s(l, "SOR->GRD", r1.GRD);
  n_(l, "SOR->SQU", r1.SQU);
  s_(l, "SOR->UNIsqu", r1.UNIsqu);
  n_(l, "SOR->PCI", r1.PCI);
  s_(l, "SOR->UNIpci", r1.UNIpci);
  n_(l, "SOR->WPC", r1.WPC);
  n_(l, "SOR->NST", r1.SOR_NST);
  s(l, "SOR->ELL", r1.ELL);
  s(l, "SOR->ELC", r1.ELC);
  s(l, "SOR->DVR", r1.DVR);
  s(l, "SOR->VDCdvr", r1.VDCdvr);
  s(l, "SOR->SDA", r1.SDA);
  s(l, "SOR->VDCsda", r1.VDCsda);
  s(l, "SOR->DAG", r1.DAG);
  s(l, "SOR->DCD", r1.DCD);
  n_(l, "SOR->HKE", r1.HKE);
  s_(l, "SOR->UNIhke", r1.UNIhke);
  f(l, "SOR->LON", r1.LON);
  f(l, "SOR->LAT", r1.LAT);
  for (const rci_entry* p = r1.tag_rci; p; p = p->next) {
    f(l, "RCI->LON", p->lon);
    f(l, "RCI->LAT", p->lat);
  }
  s(l, "PRR->PRN", r1.PRN);
  s(l, "PRR->PCO", r1.PCO);
  f(l, "PRR->PAA", r1.PAA);
  f(l, "PRR->PAB", r1.PAB);
  f(l, "PRR->PAC", r1.PAC);
  f(l, "PRR->PAE", r1.PAE);
  f(l, "PRR->XOR", r1.XOR);
  f(l, "PRR->YOR", r1.YOR);
  list_qsr(l, r1.QSS, r1.QOD, r1.DAT, r1.QLE);
  s(l, "CPY->CPZ", r1.CPZ);
  for (const sou_r2* leg = sou.r2; leg; leg = leg->next) {
    comment(l, "LEGEND_RECORD");
    ids(l, type, leg->RTY, leg->RID);
    s(l, "LGI->NAM", leg->NAM);
    n_(l, "LGI->STR", leg->STR);
    iso_list_spr(l, leg->spr);
  }
  // The metric support and supplemental text records are listed for products other than SRG and
  // CRP. USRP lists their identifiers but no coefficients.
  if (type != DG_SRG && type != DG_CRP) {
    static const sou_r3 kNoMetric{};
    const sou_r3& r3 = sou.r3 ? *sou.r3 : kNoMetric;
    comment(l, "METRIC_SUPPORT_DATA_RECORD");
    // These identifier lines are written directly rather than through `ids`; the branch never runs
    // for CRP.
    s(l, "001->RTY", r3.RTY);
    n(l, "001->RID", r3.RID);
    if (type != DG_USRP) iso_sou_list_coefficients(l, r3.coefficients);
    static const sou_r4 kNoText{};
    const sou_r4& r4 = sou.r4 ? *sou.r4 : kNoText;
    comment(l, "SUPPLEMENTAL_TEXT_RECORD");
    s(l, "001->RTY", r4.RTY);
    n(l, "001->RID", r4.RID);
    for (const sup_text* t = r4.texts; t; t = t->next) {
      s(l, "SUP->TRY", t->TRY);
      s(l, "SUP->TRI", t->TRI);
      s(l, "SUP->TXT", t->TXT);
    }
  }
  // The closing line repeats the file's number so it pairs with its opening line.
  text_list_addf(l, "%-15.15s%s%d%s", kComment, "END OF SOURCE INFORMATION FILE NUMBER ", number,
                 " -- .SOU");
}

// One accuracy record: its numbered comment, identifier, the four values
// of its ASH or ASV field under `labels` and its outline points (a blank
// after each coordinate of a horizontal record).
void list_accuracy(TEXT_LIST* l, int32_t type, const char* title, int number, const qal_id& id,
                   const std::array<const char*, 4>& labels, int32_t value, const char* unit,
                   int32_t accuracy, const char* accuracy_unit, const rci_entry* points,
                   bool blank) {
  // Horizontal and vertical records share this layout. Only the field labels and the trailing
  // blank on coordinates differ between them.
  text_list_addf(l, "%-15.15s%s %d", kComment, title, number);
  ids(l, type, id.RTY, id.RID);
  n_(l, labels[0], value);
  s_(l, labels[1], unit);
  n_(l, labels[2], accuracy);
  s_(l, labels[3], accuracy_unit);
  for (const rci_entry* p = points; p; p = p->next) {
    (blank ? f_ : f)(l, "RCI->LON", p->lon);
    (blank ? f_ : f)(l, "RCI->LAT", p->lat);
  }
}

// A missing first record is listed from a zero record, as for the source file.
void list_quality(TEXT_LIST* l, int32_t type, const qal_file& qal) {
  static const qal_r1 kNone{};
  const qal_r1& r1 = qal.r1 ? *qal.r1 : kNone;
  ids(l, type, r1.tag_001.RTY, r1.tag_001.RID);
  list_qsr(l, r1.tag_qsr.QSS, r1.tag_qsr.QOD, r1.tag_qsr.DAT, r1.tag_qsr.QLE);
  const qal_qup& u = r1.tag_qup;
  n(l, "QUP->EDN", u.EDN);
  s(l, "QUP->DAT1", u.DAT1);
  s(l, "QUP->DAT2", u.DAT2);
  n_(l, "QUP->REC", u.REC);
  n_(l, "QUP->REV", u.REV);
  s(l, "QUP->SRC", u.SRC);
  s(l, "QUP->DAT3", u.DAT3);
  s(l, "QUP->SPA", u.SPA);
  s(l, "QUP->DAT4", u.DAT4);
  s(l, "QUP->DAT5", u.DAT5);
  // The CPT lines appear only for ASRP and SRG.
  if (type == DG_ASRP || type == DG_SRG) {
    n(l, "CPT->STR", r1.STR);
    s(l, "CPT->SCR", r1.SCR);
  }
  for (const qal_color* c = r1.colors; c; c = c->next) {
    s(l, "COL->CBD", c->CBD);
    n(l, "COL->CCD", c->CCD);
    n(l, "COL->CR1", c->CR1);
    n(l, "COL->CR2", c->CR2);
    n(l, "COL->CR3", c->CR3);
    s(l, "COL->FRM", c->FRM);
    n(l, "COL->NSR", c->NSR);
    n(l, "COL->NSG", c->NSG);
    n(l, "COL->NSB", c->NSB);
  }
  // The QOI line is listed only for ASRP_CDV.
  if (type == DG_ASRP_CDV) s(l, "QOI->OQI", r1.OQI);
  // SRG quality listings end after the colour records, with no accuracy records.
  if (type == DG_SRG) return;
  // Horizontal records are numbered from 1, and the count restarts at 1 for the vertical records.
  int k = 1;
  for (const qal_r2* r = qal.r2; r; r = r->next, ++k)
    list_accuracy(l, type, "HORIZONTAL_ACCURACY_RECORD", k, r->tag_001,
                  {"ASH->AAH", "ASH->UNIaah", "ASH->APH", "ASH->UNIaph"}, r->tag_ash.AAH,
                  r->tag_ash.UNIaah, r->tag_ash.APH, r->tag_ash.UNIaph, r->tag_rci, true);
  k = 1;
  for (const qal_r3* r = qal.r3; r; r = r->next, ++k)
    list_accuracy(l, type, "VERTICAL_ACCURACY_RECORD", k, r->tag_001,
                  {"ASV->AAV", "ASV->UNIaav", "ASV->APV", "ASV->UNIapv"}, r->tag_asv.AAV,
                  r->tag_asv.UNIaav, r->tag_asv.APV, r->tag_asv.UNIapv, r->tag_rci, false);
}

// A null list means its builder failed and has given its message. A shown list is freed here, so
// callers must not keep it.
int16_t show(TEXT_LIST* list, const char* title) {
  if (!list) return 0;
  iShowList(title, list);
  text_list_free(list);
  return 1;
}

// One listing: read with `read`, show what `build` makes of it, or report
// `error` (unless the reader's flag says the data is there or the user
// cancelled).
int16_t show_step(dgiwg_header_set* set, int16_t (*read)(dgiwg_header_set*),
                  TEXT_LIST* (*build)(dgiwg_header_set*), const int16_t* flag, const char* title,
                  const char* error) {
  // The listing is built only after a successful read, because every builder refuses when its read
  // flag is not 1.
  if (read(set) == 1) return show(build(set), title);
  if (*flag != 1 && set->cancelled != 1) iError("%s", error);
  return 0;
}

// Lists the source chain of each general information file in turn. Numbering restarts at 1 for
// each file, because `dgiwg_list_sou` counts from 1 on every call.
TEXT_LIST* list_sources(dgiwg_header_set* set) {
  // Only the first general information file's flag is checked for all of them.
  if (!set->gen || set->gen->sou_read != 1) {
    iError("SOU data was not found!");
    return nullptr;
  }
  TEXT_LIST* list = text_list_new();
  if (!list) return nullptr;
  for (const gen_file* g = set->gen; g; g = g->next)
    dgiwg_list_sou(list, set->thf.product_type, g->sou);
  return list;
}

}  // namespace

// Needs the transmittal header read, as its flag shows. Builds the description record, its
// distribution rectangles, then the security and update record.
TEXT_LIST* dgiwg_list_thf(dgiwg_header_set* set) {
  if (set->thf_read != 1) {
    iError("THF data was not found!");
    return nullptr;
  }
  TEXT_LIST* l = text_list_new();
  if (!l) return nullptr;
  const thf_r1& r1 = set->thf.r1;
  const thf_r2& r2 = set->thf.r2;
  comment(l, "TRANSMITTAL HEADER FILE -- .THF");
  comment(l, "TRANSMITTAL_DESCRIPTION_RECORD");
  ids(l, set->thf.product_type, r1.RTY, r1.RID);
  s(l, "VDR->MSD", r1.MSD);
  s(l, "VDR->VOO", r1.VOO);
  s(l, "VDR->ADR", r1.ADR);
  n(l, "VDR->NOV", r1.NOV);
  n(l, "VDR->NOF", r1.NOF);
  s(l, "VDR->URF", r1.URF);
  n(l, "VDR->EDN", r1.EDN);
  s(l, "VDR->DAT", r1.DAT);
  int k = 1;
  for (const dg_fdr* fdr = r1.tag_fdr; fdr; fdr = fdr->next, ++k) {
    // `%.2d` numbers the rectangles 01, 02, and so on.
    text_list_addf(l, "%-15.15s%s %.2d", kComment, "For Distribution Rectangle Number", k);
    s(l, "FDR->NAM", fdr->NAM);
    n(l, "FDR->STR", fdr->STR);
    s(l, "FDR->PRT", fdr->PRT);
    f(l, "FDR->SWO", fdr->SWO);
    f(l, "FDR->SWA", fdr->SWA);
    f(l, "FDR->NEO", fdr->NEO);
    f(l, "FDR->NEA", fdr->NEA);
  }
  comment(l, "SECURITY_AND_UPDATE_RECORD");
  ids(l, set->thf.product_type, r2.RTY, r2.RID);
  list_qsr(l, r2.QSS, r2.QOD, r2.DAT, r2.QLE);
  // ASRP_CDV lists two update sources, numbered 1 and 2. Other products list only the first
  // source's values, with unnumbered labels.
  if (set->thf.product_type == DG_ASRP_CDV) {
    s(l, "QUV->SRC1", r2.SRC);
    s(l, "QUV->DAT1", r2.DAT1);
    s(l, "QUV->SPA1", r2.SPA);
    s(l, "QUV->SRC2", r2.SRC2);
    s(l, "QUV->DAT2", r2.DAT2);
    s(l, "QUV->SPA2", r2.SPA2);
  } else {
    s(l, "QUV->SRC", r2.SRC);
    s(l, "QUV->DAT", r2.DAT1);
    s(l, "QUV->SPA", r2.SPA);
  }
  comment(l, "END OF TRANSMITTAL HEADER FILE DATA");
  // A line of one blank closes the listing, separating it from whatever follows.
  text_list_addf(l, " ");
  return l;
}

TEXT_LIST* dgiwg_list_gen(dgiwg_header_set* set) {
  if (set->gen_read != 1) {
    iError("GEN file data was not found!");
    return nullptr;
  }
  TEXT_LIST* l = text_list_new();
  if (!l) return nullptr;
  const int32_t type = set->thf.product_type;
  int number = 1;
  // General information files are numbered from 1, and the image records restart at 1 within each
  // file.
  for (const gen_file* g = set->gen; g; g = g->next, ++number) {
    text_list_addf(l, "%-15.15s%s%d%s", kComment, "GENERAL INFORMATION FILE #", number, " -- .GEN");
    comment(l, "DATA_SET_DESCRIPTION_RECORD");
    ids(l, type, g->RTY, g->RID);
    n_(l, "DRF->NSH", g->NSH);
    n(l, "DRF->NSV", g->NSV);
    n_(l, "DRF->NOZ", g->NOZ);
    n_(l, "DRF->NOS", g->NOS);
    int k = 1;
    for (const gen_r2* img = g->r2; img; img = img->next, ++k) list_image(l, type, *img, k);
    comment(l, "END OF GENERAL INFORMATION FILE DATA");
    text_list_addf(l, " ");
  }
  return l;
}

void dgiwg_list_sou(TEXT_LIST* list, int32_t product_type, const sou_file* first) {
  int number = 1;
  for (const sou_file* sou = first; sou; sou = sou->next, ++number)
    list_source(list, product_type, *sou, number);
}

TEXT_LIST* dgiwg_list_qal(dgiwg_header_set* set) {
  if (set->qal_read != 1) {
    iError("QAL file data was not found!");
    return nullptr;
  }
  TEXT_LIST* l = text_list_new();
  if (!l) return nullptr;
  comment(l, "QUALITY FILE -- .QAL");
  comment(l, "QUALITY_RECORD");
  // Every quality file is listed under one opening and one closing comment, each using the product
  // type held in the transmittal header.
  for (const qal_file* q = set->qal; q; q = q->next) list_quality(l, set->thf.product_type, *q);
  comment(l, "END OF QUALITY FILE DATA");
  text_list_addf(l, " ");
  return l;
}

int16_t dg_show_thf(dgiwg_header_set* set, const dg_browse_readers& read) {
  return show_step(set, read.thf, dgiwg_list_thf, &set->thf_read, "Transmittal Header File Listing",
                   "Error on read of THF");
}

int16_t dg_show_gen(dgiwg_header_set* set, const dg_browse_readers& read) {
  return show_step(set, read.gen, dgiwg_list_gen, &set->gen_read,
                   "General Information File Listing", "Error on read of GEN");
}

// This cannot use `show_step`, because the source flag lives on the first general information
// file, which may be null; a missing one counts as not read.
int16_t dg_show_sou(dgiwg_header_set* set, const dg_browse_readers& read) {
  if (read.sou(set) == 1) return show(list_sources(set), "Source Information File Listing");
  const int16_t done = set->gen ? set->gen->sou_read : 0;
  if (done != 1 && set->cancelled != 1) iError("Error on read of SOU");
  return 0;
}

int16_t dg_show_qal(dgiwg_header_set* set, const dg_browse_readers& read) {
  return show_step(set, read.qal, dgiwg_list_qal, &set->qal_read,
                   "Quality Information File Listing", "Error on read of QAL");
}

// `thf_name` is left null, which `dg_browse_with` takes as a DGIWG browse rather than a CRP one.
const dg_browse_readers kDgiwgReaders = {dgiwg_read_thf, dgiwg_read_gen, dgiwg_read_sou,
                                         dgiwg_read_qal, nullptr};

int16_t dgiwg_show_thf(dgiwg_header_set* set) { return dg_show_thf(set, kDgiwgReaders); }
int16_t dgiwg_show_gen(dgiwg_header_set* set) { return dg_show_gen(set, kDgiwgReaders); }
int16_t dgiwg_show_sou(dgiwg_header_set* set) { return dg_show_sou(set, kDgiwgReaders); }
int16_t dgiwg_show_qal(dgiwg_header_set* set) { return dg_show_qal(set, kDgiwgReaders); }

// Always gives 0. It frees the tree through `dg_cdrom_free`'s return value and releases the
// headers, but the set itself is left for the caller to free.
int16_t dgiwg_browse_fail(const char* message, dgiwg_header_set* set, cdrom** tree) {
  if (message) iError("%s", message);
  iSetDir(&startup_dir);
  if (tree && *tree) *tree = dg_cdrom_free(*tree);
  if (set) dgiwg_release_headers(set);
  return 0;
}

int16_t dgiwg_browse(browse_select* select) { return dg_browse_with(select, kDgiwgReaders); }

int16_t dg_browse_with(browse_select* select, const dg_browse_readers& read) {
  // The raw allocation is made usable by `dgiwg_init_set` below, before any field is read.
  auto* set = static_cast<dgiwg_header_set*>(iAlloc(sizeof(dgiwg_header_set)));
  if (!set) {
    iError("Unable to allocate memory for the header set.");
    iSetDir(&startup_dir);
    return 0;
  }
  dgiwg_init_set(set);
  int32_t cancelled = 0;
  FILE_SPEC* spec = dg_ask_thf(nullptr, nullptr, &cancelled, nullptr, read.thf_name);
  if (!spec) {
    // The headers are released first, then the set's memory is freed. `spec` is null here, so only
    // the set is freed.
    dgiwg_browse_fail("DGIWG Browse Cancelled", set, nullptr);
    iFree(set);
    return 0;
  }
  set->thf.thf_spec = *spec;
  iProcessEvents();
  // A disc of another product is refused before any listing: a CRP disc's
  // header is text, an ASRP, USRP or SRG disc's names its product (every
  // listing needs the transmittal header read).
  const char* asked = read.thf_name ? "CRP" : "DGIWG";
  // For CRP, this kind check is the whole test. For DGIWG, the transmittal header is also read and
  // its product checked by `dgiwg_holds`.
  bool refused = dgiwg_thf_kind_holds(set, asked, 1) != 1;
  if (!refused && !read.thf_name) {
    if (dgiwg_read_thf(set) != 1) {
      if (set->cancelled != 1) iError("Error on read of THF");
      refused = true;
    } else {
      refused = dgiwg_holds(set, asked, 1) != 1;
    }
  }
  if (refused) {
    dgiwg_browse_fail(nullptr, set, nullptr);
    iFree(set);
    iFree(spec);
    return 0;
  }

  // A flag counts when it is 1; the "all" flag asks for every listing.
  const bool all = select->all == 1;
  // One failed listing makes the result 0, but the remaining listings still run.
  bool ok = true;
  // The table fixes the listing order: THF, GEN, SOU, QAL.
  const struct {
    int16_t flag;
    int16_t (*show)(dgiwg_header_set*, const dg_browse_readers&);
  } steps[] = {{select->thf, dg_show_thf},
               {select->gen, dg_show_gen},
               {select->sou, dg_show_sou},
               {select->qal, dg_show_qal}};
  for (const auto& step : steps) {
    iProcessEvents();
    // A cancel during one listing skips all later ones; each step does its own read.
    if ((all || step.flag == 1) && set->cancelled != 1) ok &= step.show(set, read) == 1;
  }
  iProcessEvents();
  // Headers are released before the set's memory is freed, and the directory is restored before
  // returning.
  dgiwg_release_headers(set);
  iFree(set);
  iSetDir(&startup_dir);
  iProcessEvents();
  iFree(spec);
  return ok ? 1 : 0;
}

}  // namespace dgiwg
