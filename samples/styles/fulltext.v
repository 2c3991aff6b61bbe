<!-- The text view of the sample books. Every element of the sample DTD
     has a style; values in parentheses after a name are computed by the
     script language for each element. -->
<sheet>
<style name="#DEFAULT">
  <font-family>helvetica</font-family>
  <font-size>12</font-size>
  <line-spacing>16</line-spacing>
  <left-indent>12</left-indent>
  <right-indent>12</right-indent>
</style>
<group name="heading">
  <font-weight>b</font-weight>
  <break-before>l</break-before>
  <space-before>12</space-before>
  <space-after>6</space-after>
</group>
<group name="cell">
  <column>1</column>
  <space-before>2</space-before>
</group>

<style name="BOOK"></style>
<style name="BOOK,TITLE" group="heading"><font-size>24</font-size><line-spacing>30</line-spacing><justification>c</justification></style>
<style name="SUBTITLE" group="heading"><font-size>16</font-size><font-slant>i</font-slant><justification>c</justification></style>
<style name="SECTION"></style>
<style name="TITLE" group="heading"><font-size>18</font-size><line-spacing>22</line-spacing></style>
<style name="SECTION,SECTION,TITLE" group="heading"><font-size>15</font-size><line-spacing>19</line-spacing></style>
<style name="SECTION,SECTION,SECTION,TITLE" group="heading"><font-size>13</font-size></style>
<style name="PARA"><break-before>l</break-before><space-before>6</space-before></style>
<style name="EMPH"><font-slant>i</font-slant></style>
<style name="CODE"><font-family>courier</font-family></style>
<style name="EXAMPLE"><font-family>courier</font-family><break-before>l</break-before><left-indent>36</left-indent><space-before>6</space-before></style>
<style name="LIST"><break-before>l</break-before><left-indent>30</left-indent></style>
<style name="ITEM"><break-before>l</break-before><text-before>IF(EQ(ATTR(type,PARENT()),NUMBER),CAT(CNUM(),'. '),'* ')</text-before></style>
<style name="ITEM,PARA"><break-before>n</break-before><space-before>0</space-before></style>
<style name="LINK"><foreground>blue</foreground><score>u</score><script>zop-link book=ATTR(book) tname=id tvalue=ATTR(target) window=a</script></style>
<style name="XREF"><foreground>blue</foreground><score>u</score><script>zop-link tname=id tvalue=ATTR(target)</script></style>
<style name="FOOTNOTE"><hide>c</hide><icon-type>footnote</icon-type><script>zop-footnote</script></style>
<style name="NOTE"><foreground>dark green</foreground><icon-type>note</icon-type><script>zop-note filename=ATTR(file) title=\"ATTR(title)\"</script></style>
<style name="LAUNCH"><foreground>dark red</foreground><icon-type>launch</icon-type><script>zop-launch cmd=\"ATTR(cmd)\"</script></style>
<style name="EQUATION"><inline>equation</inline></style>
<style name="FIGURE"><break-before>l</break-before><space-before>8</space-before></style>
<style name="FIGURE,TITLE"><font-weight>b</font-weight><font-size>11</font-size></style>
<style name="GRAPHIC"><icon-type>raster</icon-type><script>zop-raster filename=ATTR(file) title=\"CONTENT(PARENT())\"</script></style>

<!-- AAP tables -->
<style name="TBL"><break-before>l</break-before><space-before>8</space-before></style>
<style name="TBL,TITLE"><font-weight>b</font-weight><font-size>12</font-size></style>
<style name="TBY"></style>
<style name="ROW"><break-before>l</break-before></style>
<style name="C" group="cell"><left-indent>TABLEINFO(AAP,LEFT-INDENT,8)</left-indent><width>TABLEINFO(AAP,WIDTH,8)</width></style>
<!-- Arbor and CALS tables -->
<style name="TABLE"><break-before>l</break-before><space-before>8</space-before></style>
<style name="TABLE,TITLE"><font-weight>b</font-weight><font-size>12</font-size></style>
<style name="TABLEROW"><break-before>l</break-before></style>
<style name="TABLECELL" group="cell"><left-indent>TABLEINFO(Arbor,LEFT-INDENT,8)</left-indent><width>TABLEINFO(Arbor,WIDTH,8)</width></style>
<style name="TGROUP"></style>
<style name="COLSPEC"><hide>a</hide></style>
<style name="SPANSPEC"><hide>a</hide></style>
<style name="THEAD"><font-weight>b</font-weight></style>
<style name="TBODY"></style>
<style name="ENTRY" group="cell"><left-indent>TABLEINFO(CALS,LEFT-INDENT,8)</left-indent><width>TABLEINFO(CALS,WIDTH,8)</width><justification>TABLEINFO(CALS,JUSTIFY)</justification></style>
<!-- SQ tables -->
<style name="TBLBODY"><break-before>l</break-before><space-before>8</space-before></style>
<style name="TBLBODY,TITLE"><font-weight>b</font-weight><font-size>12</font-size></style>
<style name="TBLCDEFS"><hide>a</hide></style>
<style name="TBLCDEF"><hide>a</hide></style>
<style name="TBLROWS"></style>
<style name="TBLROW"><break-before>l</break-before></style>
<style name="TBLCELL" group="cell"><left-indent>TABLEINFO(SQ,LEFT-INDENT,8)</left-indent><width>TABLEINFO(SQ,WIDTH,8)</width></style>
</sheet>
