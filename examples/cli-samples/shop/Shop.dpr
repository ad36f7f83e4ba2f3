program Shop;

{$APPTYPE CONSOLE}

uses
  SysUtils,
  Money in 'Money.pas',
  Basket in 'Basket.pas',
  Shop.Tax in 'Shop.Tax.pas',
  Receipt in 'Receipt.pas';

var
  B: TBasket;
begin
  B := TBasket.Create;
  try
    B.Add('Tea', 350);
    B.Add('Bread', 240);
    B.Add('Jam', 415);
    Write(FormatReceipt(B));
  finally
    B.Free;
  end;
end.
