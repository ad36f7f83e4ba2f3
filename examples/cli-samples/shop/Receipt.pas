unit Receipt;

interface

uses Basket;

function FormatReceipt(B: TBasket): string;

implementation

uses
  SysUtils, { the money formats } Money,
  Shop.Tax;

function FormatReceipt(B: TBasket): string;
var
  I: Integer;
begin
  Result := '';
  for I := 0 to B.Count - 1 do
    Result := Result + Format('%-8s%8s', [B.Article(I), FormatCents(B.Price(I))]) + sLineBreak;
  Result := Result + Format('%-8s%8s', ['Net', FormatCents(B.Net)]) + sLineBreak;
  Result := Result + TaxLine(B.Net) + sLineBreak;
  Result := Result + Format('%-8s%8s', ['Total', FormatCents(B.Net + TaxOf(B.Net))]) + sLineBreak;
end;

end.
